// The exit statuses have one table of meanings: qm520 --help prints it, and the man page and
// the README say the same words for the same statuses, so that none of the three goes stale.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "cli/exit_codes.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words alone: markup out, blanks folded, a sentence's capital and full stop dropped.
std::string Words(std::string text) {
  text = std::regex_replace(text, std::regex("\\\\-"), "-");
  text = std::regex_replace(text, std::regex("\\\\\\(dq"), "\"");
  text = std::regex_replace(text, std::regex("`"), "");
  text = std::regex_replace(text, std::regex("\\s+"), " ");
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// The README's table under "### Exit status": | status | meaning |.
std::map<int, std::string> ReadmeTable(const std::string& readme) {
  std::map<int, std::string> rows;
  const auto from = readme.find("### Exit status\n");
  if (from == std::string::npos) return rows;
  std::istringstream lines(readme.substr(from));
  std::string line;
  std::getline(lines, line);
  const std::regex row("^\\| *(\\d+) *\\| *(.*?) *\\|$");
  bool inTable = false;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_match(line, match, row)) {
      rows[std::stoi(match[1])] = Words(match[2]);
      inTable = true;
    } else if (inTable && line.rfind("|", 0) != 0) {
      break;
    }
  }
  return rows;
}

// The man page's EXIT STATUS section: .TP, .B N, then the meaning up to the next request.
std::map<int, std::string> ManTable(const std::string& page) {
  std::map<int, std::string> rows;
  const auto from = page.find(".SH \"EXIT STATUS\"\n");
  const auto alt = page.find(".SH EXIT STATUS\n");
  const auto start = from != std::string::npos ? from : alt;
  if (start == std::string::npos) return rows;
  std::istringstream lines(page.substr(start));
  std::string line;
  std::getline(lines, line);
  int status = -1;
  std::string meaning;
  const auto flush = [&] {
    if (status >= 0) rows[status] = Words(meaning);
    status = -1;
    meaning.clear();
  };
  const std::regex bold("^\\.B (\\d+)$");
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_match(line, match, bold)) {
      flush();
      status = std::stoi(match[1]);
    } else if (line.rfind(".SH", 0) == 0) {
      break;
    } else if (line.rfind(".", 0) == 0) {
      flush();
    } else if (status >= 0) {
      meaning += " " + line;
    }
  }
  flush();
  return rows;
}

TEST(ExitStatusTable, TheManPageAndTheReadmeSayWhatTheHelpSays) {
  const auto readme = ReadmeTable(ReadFile(QM520_SOURCE_DIR "/README.md"));
  const auto man = ManTable(ReadFile(QM520_SOURCE_DIR "/packaging/man/qm520.1"));
  ASSERT_FALSE(readme.empty()) << "README.md has no table under \"### Exit status\"";
  ASSERT_FALSE(man.empty()) << "qm520.1 has no EXIT STATUS section";
  EXPECT_EQ(readme.size(), qm520cli::kExitStatusTable.size());
  EXPECT_EQ(man.size(), qm520cli::kExitStatusTable.size());
  for (const auto& row : qm520cli::kExitStatusTable) {
    const std::string meaning = Words(row.meaning);
    EXPECT_EQ(readme.count(row.status) ? readme.at(row.status) : "(none)", meaning) << "README.md, status " << row.status;
    EXPECT_EQ(man.count(row.status) ? man.at(row.status) : "(none)", meaning) << "qm520.1, status " << row.status;
  }
}

}  // namespace
