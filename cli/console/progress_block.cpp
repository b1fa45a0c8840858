#include "cli/console/progress_block.h"

namespace qm520cli {

namespace {

// A row longer than a terminal line would wrap and push the block out of place.
constexpr std::size_t kRowWidth = 110;

}  // namespace

ProgressBlock::ProgressBlock(std::ostream& err, bool terminal, std::vector<std::string> labels)
    : err_(err), terminal_(terminal), labels_(std::move(labels)), texts_(labels_.size()) {
  if (!terminal_) return;
  for (std::size_t row = 0; row < labels_.size(); ++row) err_ << Row(row) << '\n';
  err_ << std::flush;
}

void ProgressBlock::Set(std::size_t row, const std::string& text) {
  if (row >= labels_.size()) return;
  texts_[row] = text;
  if (!terminal_) {
    err_ << Row(row) << '\n' << std::flush;
    return;
  }
  // Up to the row, rewrite it, and back down below the block.
  const std::size_t up = labels_.size() - row;
  err_ << "\x1b[" << up << "A\r\x1b[K" << Row(row) << "\x1b[" << up << "B\r" << std::flush;
}

std::string ProgressBlock::Row(std::size_t row) const {
  std::string line = labels_[row] + ": " + texts_[row];
  if (terminal_ && line.size() > kRowWidth) line = line.substr(0, kRowWidth - 3) + "...";
  return line;
}

}  // namespace qm520cli
