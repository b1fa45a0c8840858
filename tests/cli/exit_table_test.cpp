// The exit statuses have one table of meanings: qm520 --help prints it, and the man page and
// docs/qm520.md say the same words for the same statuses, so that none of the three goes stale.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>

#include "cli/commands/exit_codes.h"

namespace {

// Holds three wordings of the exit statuses together: the table compiled into qm520, a Markdown
// table and a man page section. Each document is read whole, parsed into a map from status to
// meaning, and compared with the compiled table. Meanings from all three sources pass through
// Words first, so only the wording itself can differ, not markup, line breaks or a sentence's
// capital. A file that cannot be opened reads as empty text, which gives an empty map and stops
// the test at its first assertions.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search resumes after the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty: an empty string is found at every position and the loop would not
// end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The words alone: markup out, blanks folded, a sentence's capital and full stop dropped.
std::string Words(std::string text) {
  text = Replaced(Replaced(Replaced(text, "\\-", "-"), "\\(dq", "\""), "`", "");
  std::string folded;
  for (const char c : text) {
    const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
    // Drops leading blanks and all but the first of a run, so a meaning wrapped over several
    // source lines equals the same meaning on one line.
    if (blank && (folded.empty() || folded.back() == ' ')) continue;
    folded += blank ? ' ' : c;
  }
  while (!folded.empty() && folded.back() == ' ') folded.pop_back();
  // Works only once trailing blanks are gone, since the full stop must be the last character. One
  // stop is dropped; those inside the text stay.
  if (!folded.empty() && folded.back() == '.') folded.pop_back();
  if (!folded.empty()) folded[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(folded[0])));
  return folded;
}

// Guards the std::stoi calls below, which throw on text without a number. Empty text is refused
// explicitly because all_of is true for an empty range.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The table of docs/qm520.md under "## Exit status": | status | meaning |.
std::map<int, std::string> PageTable(const std::string& page) {
  std::map<int, std::string> rows;
  const auto from = page.find("\n## Exit status\n");
  if (from == std::string::npos) return rows;
  // Skipping the matched newline makes the heading the first line, which the getline below
  // discards.
  std::istringstream lines(page.substr(from + 1));
  std::string line;
  std::getline(lines, line);
  bool inTable = false;
  while (std::getline(lines, line)) {
    if (line.rfind("|", 0) != 0) {
      if (inTable) break;
      continue;
    }
    inTable = true;
    const auto second = line.find('|', 1);
    if (second == std::string::npos || line.back() != '|') continue;
    std::string status = line.substr(1, second - 1);
    status.erase(std::remove(status.begin(), status.end(), ' '), status.end());
    // For "| 4 | Bad file. |" the second bar is at 4, the status is "4" and the 11 characters
    // between the bars become "bad file". The column titles and the dashed row fail AllDigits and
    // are passed over.
    if (AllDigits(status)) rows[std::stoi(status)] = Words(line.substr(second + 1, line.size() - second - 2));
  }
  return rows;
}

// The man page's EXIT STATUS section: .TP, .B N, then the meaning up to the next request.
std::map<int, std::string> ManTable(const std::string& page) {
  std::map<int, std::string> rows;
  const auto start = page.find(".SH EXIT STATUS\n");
  if (start == std::string::npos) return rows;
  std::istringstream lines(page.substr(start));
  std::string line;
  std::getline(lines, line);
  int status = -1;
  std::string meaning;
  // Stores the entry being collected, if there is one, and resets to -1, which means that text
  // lines belong to no status.
  const auto flush = [&] {
    if (status >= 0) rows[status] = Words(meaning);
    status = -1;
    meaning.clear();
  };
  while (std::getline(lines, line)) {
    // Tested before the general "." case, which would also match this line and lose the status.
    if (line.rfind(".B ", 0) == 0 && AllDigits(line.substr(3))) {
      flush();
      status = std::stoi(line.substr(3));
    } else if (line.rfind(".SH", 0) == 0) {
      break;
    } else if (line.rfind(".", 0) == 0) {
      flush();
    } else if (status >= 0) {
      meaning += " " + line;
    }
  }
  // The last entry has no request after it when the section or the file ends, so it is stored
  // here.
  flush();
  return rows;
}

TEST(ExitStatusTable, TheManPageAndTheUsersPageSayWhatTheHelpSays) {
  const auto page = PageTable(ReadFile(QM520_SOURCE_DIR "/docs/qm520.md"));
  const auto man = ManTable(ReadFile(QM520_SOURCE_DIR "/packaging/man/qm520.1"));
  ASSERT_FALSE(page.empty()) << "docs/qm520.md has no table under \"## Exit status\"";
  ASSERT_FALSE(man.empty()) << "qm520.1 has no EXIT STATUS section";
  // Equal sizes catch a status that only a document has; the loop below looks up just the compiled
  // table's statuses.
  EXPECT_EQ(page.size(), qm520cli::kExitStatusTable.size());
  EXPECT_EQ(man.size(), qm520cli::kExitStatusTable.size());
  for (const auto& row : qm520cli::kExitStatusTable) {
    const std::string meaning = Words(row.meaning);
    // Looking with count first turns a missing status into a readable mismatch, where at alone
    // would throw.
    EXPECT_EQ(page.count(row.status) ? page.at(row.status) : "(none)", meaning) << "docs/qm520.md, status " << row.status;
    EXPECT_EQ(man.count(row.status) ? man.at(row.status) : "(none)", meaning) << "qm520.1, status " << row.status;
  }
}

}  // namespace
