#include "cli/command_line/usage_words.h"

#include <algorithm>
#include <cctype>

namespace qm520cli {

namespace {

std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of two neighbours counts as one edit ("qurey" for "query").
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], diagonal);
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The innermost command the parser reached, and its name as typed ("qm520 eeprom write").
const CLI::App* InnermostCommand(const CLI::App& app, std::string& name) {
  const CLI::App* command = &app;
  name = "qm520";
  for (;;) {
    const auto chosen = command->get_subcommands();
    if (chosen.empty()) return command;
    command = chosen.front();
    name += " " + command->get_name();
  }
}

std::vector<std::string> CommandNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

// Every long and short name of the options command and its parents take.
std::vector<std::string> OptionNames(const CLI::App* command) {
  std::vector<std::string> names;
  for (; command != nullptr; command = command->get_parent()) {
    for (const CLI::Option* option : command->get_options()) {
      for (const auto& name : option->get_lnames()) names.push_back("--" + name);
      for (const auto& name : option->get_snames()) names.push_back("-" + name);
    }
  }
  return names;
}

std::string JoinedAsList(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The first of args that the parser left over, in the order they were given.
std::string FirstLeftOver(const CLI::App& command, const std::vector<std::string>& args) {
  const std::vector<std::string> left = command.remaining();
  for (const auto& arg : args) {
    const std::string name = arg.substr(0, arg.find('='));
    if (std::find(left.begin(), left.end(), arg) != left.end() || std::find(left.begin(), left.end(), name) != left.end())
      return name;
  }
  return left.empty() ? std::string() : left.front();
}

std::string UnexpectedWords(const CLI::App& app, const std::vector<std::string>& args) {
  std::string name;
  const CLI::App* command = InnermostCommand(app, name);
  std::string word = FirstLeftOver(*command, args);
  // An option of the top level given after a command is left over at the top level.
  if (word.empty() && command != &app) word = FirstLeftOver(app, args);
  if (!word.empty() && word[0] == '-' && word.size() > 1) {
    const std::string near = NearestWord(word, OptionNames(command));
    return word + " is not an option of " + name + (near.empty() ? "" : "; did you mean " + near + "?");
  }
  const auto commands = CommandNames(*command);
  if (!commands.empty()) {
    const std::string near = NearestWord(word, commands);
    if (!near.empty()) return word + " is not a command of " + name + "; did you mean " + near + "?";
    return word + " is not a command of " + name + ", which takes " + JoinedAsList(commands);
  }
  const std::string commandName = command->get_name();
  if (commandName == "update" || commandName == "verify") {
    const bool hex = EndsWith(word, ".hex") || EndsWith(word, ".HEX") || EndsWith(word, ".ihx");
    return name + " takes its files as options: give the " + (hex ? "helper firmware with --helper " : "image with --image ") +
           word;
  }
  std::vector<std::string> positionals;
  for (const CLI::Option* option : command->get_options())
    if (option->get_positional()) positionals.push_back(option->get_name());
  if (positionals.empty()) return name + " takes no arguments, and " + word + " was given";
  return word + " is one argument more than " + name + " takes (" + JoinedAsList(positionals) + ")";
}

}  // namespace

std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestDistance = 3;
  for (const auto& candidate : candidates) {
    std::size_t distance = EditDistance(word, candidate);
    if (word.size() >= 3 && candidate.rfind(word, 0) == 0) distance = std::min<std::size_t>(distance, 1);
    if (distance < bestDistance && distance < candidate.size()) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

std::string UsageWords(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& args) {
  const std::string text = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) return UnexpectedWords(app, args);
  const auto colon = text.find(": ");
  const std::string subject = colon == std::string::npos ? "" : text.substr(0, colon);
  const std::string rest = colon == std::string::npos ? "" : text.substr(colon + 2);
  // "BYTES: At least 8 required but received 2" (or "At Most")
  for (const char* lead : {"At least ", "At Most "}) {
    const std::string start = lead;
    const auto but = rest.find(" required but received ");
    if (rest.rfind(start, 0) == 0 && but != std::string::npos && !subject.empty()) {
      const std::string wanted = rest.substr(start.size(), but - start.size());
      const std::string received = rest.substr(but + 23);
      std::string name;
      InnermostCommand(app, name);
      std::string what = subject;
      for (char& c : what) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return name + " takes exactly " + wanted + " " + what + ", and " + received + (received == "1" ? " was" : " were") +
             " given";
    }
  }
  // "--device: 1 required N missing"
  const auto required = rest.find(" required ");
  if (!subject.empty() && required != std::string::npos && EndsWith(rest, "missing")) {
    std::string placeholder = rest.substr(required + 10);
    placeholder.erase(placeholder.size() - 7);
    while (!placeholder.empty() && placeholder.back() == ' ') placeholder.pop_back();
    return subject + " needs a value after it" + (placeholder.empty() ? std::string() : ": " + placeholder);
  }
  // "--all excludes --each"
  const auto excludes = text.find(" excludes ");
  if (colon == std::string::npos && excludes != std::string::npos)
    return text.substr(0, excludes) + " and " + text.substr(excludes + 10) + " exclude each other";
  return text;
}

}  // namespace qm520cli
