// Bad usage in qm520's own words: what was wrong and what was meant, instead of the argument
// parser's stock texts ("The following argument was not expected: ...", "At least 8 required
// but received 2").
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace qm520cli {

// The text of the usage line for error, which the parse of args into app raised.
std::string UsageWords(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& args);

// The word of candidates nearest to word (at most two edits, or word as the start of one of
// them); "" when none is near.
std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace qm520cli
