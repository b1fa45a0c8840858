// One progress line per controller on stderr. On a terminal the lines stand one under the other
// and each is redrawn in place; otherwise each change is a line of its own, led by its label.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qm520cli {

class ProgressBlock {
 public:
  ProgressBlock(std::ostream& err, bool terminal, std::vector<std::string> labels);
  ProgressBlock(const ProgressBlock&) = delete;
  ProgressBlock& operator=(const ProgressBlock&) = delete;

  void Set(std::size_t row, const std::string& text);

 private:
  std::string Row(std::size_t row) const;

  std::ostream& err_;
  bool terminal_;
  std::vector<std::string> labels_;
  std::vector<std::string> texts_;
};

}  // namespace qm520cli
