#include "cli/command_line/command_parse.h"

#include "cli/command_line/old_spellings.h"
#include "cli/command_line/usage_words.h"
#include "cli/commands/exit_codes.h"

namespace qm520cli {

namespace {

int UsageLine(const CLI::App& app, const std::string& text, std::ostream& err) {
  err << "qm520: " << text << " (" << HelpPointer(app) << ")\n" << std::flush;
  return kExitUsage;
}

// A missing command is checked here rather than by the parser, so that an unknown word is named
// as such instead of being reported as a missing command.
std::optional<int> RequireCommand(const CommandLine& line, std::ostream& err) {
  if (line.app.get_subcommands().empty()) {
    return UsageLine(line.app,
                     "a command is required: list, query, echo, goto, step, zero, reset, eeprom, update, verify, wait or image",
                     err);
  }
  if (*line.eeprom && !*line.eepromRead && !*line.eepromWrite) {
    return UsageLine(line.app, "eeprom needs read or write", err);
  }
  if (*line.image && !*line.imageInfo && !*line.imageTry) return UsageLine(line.app, "image needs info or try", err);
  // --all and --each choose the controllers themselves.
  if ((line.all || line.each) && line.app.count("--device") > 0) {
    return UsageLine(line.app, std::string(line.all ? "--all" : "--each") + " and -d/--device exclude each other", err);
  }
  return std::nullopt;
}

// The parser reads an argument in brackets as a list of values for an option that takes
// several, as eeprom write's bytes: "[,4]" would pass as the byte 4 and "[]" as none. Each byte
// is one argument, judged as written.
std::optional<int> RefuseListArgument(const CommandLine& line, const std::vector<std::string>& args,
                                      std::ostream& err) {
  if (!*line.eepromWrite) return std::nullopt;
  for (const auto& arg : args) {
    if (arg.size() >= 2 && arg.front() == '[' && arg.back() == ']')
      return UsageLine(line.app, "BYTES: " + arg + " is not a number (a byte, 0 to 255)", err);
  }
  return std::nullopt;
}

// The parser reads "-v0" as -v followed by "-0", and "-q5" as -q and "-5": a byte or an instance
// glued to a flag that takes no value would be taken as an argument nobody wrote. A flag of one
// letter that takes no value stands alone.
std::optional<int> RefuseGluedFlags(const CommandLine& line, const std::vector<std::string>& args, std::ostream& err) {
  for (const auto& arg : args) {
    if (arg == "--") break;
    if (arg.size() > 2 && arg[0] == '-' && arg[1] != '-' && std::string("qvVh").find(arg[1]) != std::string::npos)
      return UsageLine(line.app, arg + ": -" + arg[1] + " takes no value; give it on its own", err);
  }
  return std::nullopt;
}

}  // namespace

std::string HelpPointer(const CLI::App& app) {
  std::string pointer = "qm520";
  for (const CLI::App* command = &app;;) {
    const auto chosen = command->get_subcommands();
    if (chosen.empty()) break;
    command = chosen.front();
    pointer += " " + command->get_name();
  }
  return pointer + " --help";
}

std::optional<int> ParseCommandLine(CommandLine& line, const std::vector<std::string>& given, std::ostream& out,
                                    std::ostream& err) {
  Respelled respelled = RespellOldOptions(given);
  const std::vector<std::string>& args = respelled.args;
  line.args = args;
  line.oldSpellingNotes = respelled.notes;
  if (const auto refused = RefuseGluedFlags(line, args, err)) return refused;
  std::vector<std::string> argvStorage{"qm520"};
  argvStorage.insert(argvStorage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argvStorage) argv.push_back(arg.data());
  try {
    line.app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    // --help and --version end here with 0; any other parse error is bad usage.
    if (error.get_exit_code() == 0) return line.app.exit(error, out, err);
    for (const auto& note : line.oldSpellingNotes) err << "qm520: " << note << '\n';
    return UsageLine(line.app, UsageWords(line.app, error, args), err);
  }
  if (const auto refused = RefuseListArgument(line, args, err)) return refused;
  return RequireCommand(line, err);
}

}  // namespace qm520cli
