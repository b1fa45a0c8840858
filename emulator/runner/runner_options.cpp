/*
 * Turns the runner's command line into a RunnerOptions, or into the exit status to end with at
 * once. The Add functions register the options with CLI11, which writes plain values straight into
 * the options and leaves those that need more work in a GivenWords. Once all is parsed, CheckJob
 * settles that exactly one job was asked for and TakeFaults turns the remaining words into faults;
 * their rules compare options that may come in any order, so they cannot run earlier. Complaints
 * from the parser and from both checks end in UsageError, as one line on stderr.
 */
#include "emulator/runner/runner_options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "emulator/stand_in_firmware.h"

namespace qm520emu {
namespace {

// TakeFaults looks the words of --stall and --timeout up with at(), which throws for a missing
// key, so a word added to the OneOf lists of those two options needs an entry here too.
const std::map<std::string, FaultTarget> kTargets{
    {"any", FaultTarget::Any}, {"bulk-out", FaultTarget::BulkOut},
    {"bulk-in", FaultTarget::BulkIn}, {"control", FaultTarget::Control}};

bool ParseVersion(const std::string& text, RunnerOptions& options) {
  unsigned major = 0, minor = 0;
  char dot = 0, extra = 0;
  // The trailing %c catches anything after the minor number: "1.1" converts three items and
  // passes, "1.1b" converts four and "1" only one, so both are refused. The %c in the middle takes
  // any character, hence the separate test for the dot.
  if (std::sscanf(text.c_str(), "%u%c%u%c", &major, &dot, &minor, &extra) != 3 || dot != '.' ||
      major > 255 || minor > 255)
    return false;
  options.firmwareMajor = static_cast<std::uint8_t>(major);
  options.firmwareMinor = static_cast<std::uint8_t>(minor);
  return true;
}

// Bad usage: one line that names what is wrong and where the help is, exit status 2.
int UsageError(const std::string& text) {
  std::fprintf(stderr, "qm520-emu: %s (qm520-emu --help)\n", text.c_str());
  return kRunnerUsageExit;
}

// A whole number from lowest to highest, refused in the runner's own words.
CLI::Validator NumberFrom(long long lowest, long long highest) {
  // CLI11 takes an empty string from the function as acceptance and any other text as the
  // complaint. The complaint has to begin with "wants ", since InOurWords finds it by that word.
  // The empty description keeps the validator out of the help.
  return CLI::Validator(
      [lowest, highest](std::string& text) -> std::string {
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        // An empty text needs its own test: strtoll would give 0 with end on the terminator, which
        // passes where lowest is 0. The test of *end refuses trailing characters, as in "5x", and
        // errno tells of a number too large for long long, which is why it is cleared first.
        if (text.empty() || *end != '\0' || errno != 0 || value < lowest || value > highest)
          return "wants a number from " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not \"" +
                 text + "\"";
        return {};
      },
      "");
}

// One of words, refused in the runner's own words.
CLI::Validator OneOf(std::vector<std::string> words) {
  return CLI::Validator(
      [words](std::string& text) -> std::string {
        // The match is exact, including case, which is why --reply-status lists both 0x0D and
        // 0x0d.
        for (const auto& word : words)
          if (text == word) return {};
        std::string list;
        for (std::size_t i = 0; i < words.size(); ++i) list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
        return "wants " + list + ", not \"" + text + "\"";
      },
      "");
}

// The parser's complaint in the runner's own words.
std::string InOurWords(const CLI::App& app, const CLI::ParseError& error) {
  std::string text = error.what();
  // The app keeps the words it could not place, and the first that is not the separator is named.
  // When no such word is left, the general sentence has to do.
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    for (const auto& word : app.remaining())
      if (word != "--") return word + ": no such option of qm520-emu; the program to run goes after --";
    return "an argument was not expected; the program to run goes after --";
  }
  // "--eeprom: 1 required FILE missing"
  const auto missing = text.find(": 1 required ");
  // Both ends must match, so that only a missing single value is reworded: the example becomes
  // "--eeprom needs a value after it". The length test comes before the subtraction, which would
  // wrap for a shorter text.
  if (missing != std::string::npos && text.size() > 8 && text.compare(text.size() - 8, 8, " missing") == 0)
    return text.substr(0, missing) + " needs a value after it";
  // "--controllers: wants a number ..." from the validators above: the option, then the words.
  const auto validated = text.find(": wants ");
  // Only the colon is dropped and the space after it stays: "--controllers: wants a number from 1
  // to 64" becomes "--controllers wants a number from 1 to 64".
  if (validated != std::string::npos) return text.substr(0, validated) + text.substr(validated + 1);
  return text;
}

// The exit statuses, for the help; the man page and docs/emulator.md say the same.
const char kExitStatusHelp[] =
    "Exit status:\n"
    "  PROGRAM's own, or 128 plus the signal's number when a signal ended it; else:\n"
    "  0    --help, --version, --power-cycle that reached an emulator, or --write-image once written\n"
    "  1    PROGRAM succeeded but the --eeprom or --ram-out file could not be written; --write-image\n"
    "       could not write its file; --power-cycle found no running emulator (the reason on stderr)\n"
    "  2    bad usage: an unknown option, a bad value, no PROGRAM, an --eeprom that is not a regular\n"
    "       file; nothing was run\n"
    "  126  PROGRAM was found but could not be run (not executable)\n"
    "  127  PROGRAM was not found";

// The values given as texts or flags that become options only once all are parsed.
struct GivenWords {
  // Goes through ParseVersion even when the option is not given, so this default, and not the one
  // in RunnerOptions, decides the version after a successful parse.
  std::string version = "1.1";
  std::string replyStatus;
  std::string stallTarget, timeoutTarget;
  bool shortRead = false;
  bool lateReply = false;
  std::string corrupt;
  std::optional<std::size_t> imageSize;
};

// The controllers and their files.
void AddControllerOptions(CLI::App& app, RunnerOptions& options, GivenWords& given) {
  app.add_option("--firmware-version", given.version,
                 "the version the controller reports when no saved EEPROM is given (default 1.1)")
      ->type_name("MAJOR.MINOR");
  app.add_option("--eeprom", options.eepromFile,
                 "EEPROM content: read at start when FILE exists, written back when PROGRAM ends; the "
                 "8-byte user area (qmWrEeprom) is kept in FILE.user")
      ->type_name("FILE");
  app.add_option("--ram-out", options.ramOutFile, "write the chip's 16 KiB RAM to FILE when PROGRAM ends")
      ->type_name("FILE");
  app.add_option("--controllers", options.controllers, "number of identical controllers, 1 to 64 (default 1)")
      ->type_name("N")
      ->check(NumberFrom(1, 64));
}

// The faults the controllers' transfers meet.
void AddFaultOptions(CLI::App& app, RunnerOptions& options, GivenWords& given) {
  app.add_option("--reply-status", given.replyStatus, "replies carry status 0x0D (fault) or 0x11 (unsupported)")
      ->type_name("STATUS")
      ->check(OneOf({"0x0D", "0x0d", "0x11"}));
  app.add_option("--stall", given.stallTarget, "transfers of this kind stall: any, bulk-out, bulk-in, control")
      ->type_name("KIND")
      ->check(OneOf({"any", "bulk-out", "bulk-in", "control"}));
  app.add_option("--timeout", given.timeoutTarget,
                 "transfers of this kind never complete: any, bulk-out, bulk-in, control")
      ->type_name("KIND")
      ->check(OneOf({"any", "bulk-out", "bulk-in", "control"}));
  app.add_flag("--short-read", given.shortRead, "IN transfers return one byte less than their reply");
  app.add_flag("--late-reply", given.lateReply,
               "a reply comes only after the host's read gave up on it, and waits for the next read");
  // The limit of 2^30 keeps the number within the int it is stored in. Without the option
  // faultCount stays -1, which cannot be given, since the least accepted is 1.
  app.add_option("--fault-count", options.faultCount, "how many transfers each fault hits (default: all)")
      ->type_name("N")
      ->check(NumberFrom(1, 1 << 30));
  app.add_option("--fault-after", options.faultAfter,
                 "each fault lets the first N transfers it would hit pass, and hits the ones after (default 0)")
      ->type_name("N")
      ->check(NumberFrom(0, 1 << 30));
  app.add_option("--unplug-after", options.unplugAfter, "the controllers go away after N transfers")
      ->type_name("N")
      ->check(NumberFrom(0, 1LL << 40));
  app.add_option("--cut-in-write", options.cutInWrite,
                 "the power goes inside the EEPROM's writes, at write step N (1: the first; each byte the "
                 "EEPROM acknowledges in a write, address and data, is a step, and so is each write cycle, which "
                 "the cut tears), as the helper firmware on the chip's core drives them; the "
                 "controllers then go as with --unplug-after")
      ->type_name("N")
      ->check(NumberFrom(1, 1LL << 40));
  // The default 0 is also a seed that can be given, so the value does not show whether the option
  // was used; TakeFaults asks the app's count for that.
  app.add_option("--torn-seed", options.tornSeed,
                 "what each byte a --cut-in-write tears holds: any of the 256, chosen by this seed and its address "
                 "(default 0)")
      ->type_name("SEED")
      ->check(NumberFrom(0, 1LL << 40));
  app.add_flag("--glitched-stop", options.glitchedStop,
               "a --cut-in-write in the middle of a page makes a stop of it: the bytes sent so far are torn");
  app.add_option("--corrupt-eeprom", given.corrupt,
                 "the EEPROM byte at ADDRESS (hex with 0x, or decimal) reads back inverted")
      ->type_name("ADDRESS");
}

// The board's jumper and the EEPROM's own timing.
void AddEepromOptions(CLI::App& app, RunnerOptions& options) {
  app.add_flag("--eeprom-disconnect", options.eepromDisconnected,
               "the board's EEPROM-disconnect jumper is set: the controllers boot as bare FX2 chips "
               "(04b4:8613) whatever their EEPROM holds; the helper firmware still writes it");
  app.add_flag("--eeprom-timing", options.timing.realTime,
               "EEPROM requests take as long as on a real chip: 5 ms a page write, I2C at --i2c-khz");
  app.add_option("--i2c-khz", options.timing.i2cKhz, "the I2C clock for --eeprom-timing: 100 (default) or 400")
      ->type_name("KHZ")
      ->check(OneOf({"100", "400"}));
}

// The image the runner writes instead of running a program.
void AddImageOptions(CLI::App& app, RunnerOptions& options, GivenWords& given) {
  app.add_option("--write-image", options.writeImageFile,
                 "write a well-formed 0xC2 image (ids 04b4:8613, the --firmware-version) that the emulated "
                 "controller boots as working firmware to FILE, and exit")
      ->type_name("FILE");
  // The bounds are the constants that MakeControllerImage checks too, so a size accepted here does
  // not make it throw.
  app.add_option("--image-size", given.imageSize,
                 "the size of the --write-image image in bytes (" + std::to_string(kMinControllerImageSize) + " to " +
                     std::to_string(kMaxControllerImageSize) + ", default " + std::to_string(kSampleImageSize) +
                     ", the shipped QM520I2.iic's)")
      ->type_name("N")
      ->check(NumberFrom(static_cast<long long>(kMinControllerImageSize), static_cast<long long>(kMaxControllerImageSize)));
}

// Which controller the faults hit, what the runner says, and what it runs.
void AddRunOptions(CLI::App& app, RunnerOptions& options) {
  // This range only mirrors the most controllers there can be. Whether the index exists in this
  // run depends on --controllers, which may come later on the command line, so TakeFaults checks
  // that.
  app.add_option("--faulty-controller", options.faultyController,
                 "the faults above, --unplug-after, --cut-in-write and --corrupt-eeprom hit only this controller, 0 (the "
                 "first) to 63 (default: every controller)")
      ->type_name("INDEX")
      ->check(NumberFrom(0, 63));
  app.add_flag("-v,--verbose", options.verbose, "say on stderr what the runner does");
  app.add_flag("--power-cycle", options.powerCycle,
               "power-cycle the controllers of the running emulator (the one this program runs under, else "
               "each of this user's), wait until it has, and exit; they boot from their EEPROM");
  app.add_option("PROGRAM", options.command, "the program to run, and its arguments")->type_name("");
}

// One job at a time: a PROGRAM to run, --power-cycle or --write-image. The exit status of bad
// usage, or nothing.
std::optional<int> CheckJob(RunnerOptions& options, const GivenWords& given) {
  // A clash between two jobs is reported before the lack of a PROGRAM. What passes these tests
  // asks for exactly one of the three jobs.
  if (options.powerCycle && !options.command.empty()) return UsageError("--power-cycle runs no PROGRAM");
  if (options.powerCycle && options.writeImageFile)
    return UsageError("--power-cycle and --write-image are separate jobs: give one");
  if (given.imageSize && !options.writeImageFile) return UsageError("--image-size goes with --write-image");
  // Set even without --write-image, so imageSize does not keep the 0 it has in RunnerOptions once
  // the parse succeeds.
  options.imageSize = given.imageSize.value_or(kSampleImageSize);
  if (options.writeImageFile && !options.command.empty())
    return UsageError("--write-image writes the image and exits: it runs no PROGRAM");
  if (!options.powerCycle && !options.writeImageFile && options.command.empty())
    return UsageError("PROGRAM is required");
  if (!ParseVersion(given.version, options))
    return UsageError("--firmware-version wants MAJOR.MINOR with numbers 0 to 255, not \"" + given.version + "\"");
  return std::nullopt;
}

// The faults from their words, and the controller they hit. The exit status of bad usage, or
// nothing.
std::optional<int> TakeFaults(const CLI::App& app, RunnerOptions& options, const GivenWords& given) {
  // The validator has already refused other words, so whatever is not 0x11 here is one of the two
  // spellings of 0x0D. A further status needs a branch here as well as a word in the option's
  // list.
  if (given.replyStatus == "0x11") options.faults.push_back({Fault::Status11, FaultTarget::BulkIn});
  else if (!given.replyStatus.empty()) options.faults.push_back({Fault::Status0D, FaultTarget::BulkIn});
  if (!given.stallTarget.empty()) options.faults.push_back({Fault::Stall, kTargets.at(given.stallTarget)});
  if (!given.timeoutTarget.empty()) options.faults.push_back({Fault::Timeout, kTargets.at(given.timeoutTarget)});
  if (given.shortRead) options.faults.push_back({Fault::ShortRead, FaultTarget::Any});
  if (given.lateReply) options.faults.push_back({Fault::LateReply, FaultTarget::BulkIn});
  if (!given.corrupt.empty()) {
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: "0x10" and "16" both give 16. A number too large for
    // unsigned long comes back as ULONG_MAX, so the range test refuses it without a look at errno.
    const unsigned long address = std::strtoul(given.corrupt.c_str(), &end, 0);
    if (*end != '\0' || address > 0xFFFF)
      return UsageError("--corrupt-eeprom wants an address from 0 to 0xFFFF, not \"" + given.corrupt + "\"");
    options.corruptEepromAt = static_cast<std::uint16_t>(address);
  }
  if ((app.count("--torn-seed") || options.glitchedStop) && !options.cutInWrite)
    return UsageError(std::string(options.glitchedStop ? "--glitched-stop" : "--torn-seed") + " goes with --cut-in-write");
  // The index counts from 0, so it must stay below the number of controllers: with the default of
  // 1, index 0 passes and index 1 is refused.
  if (options.faultyController && *options.faultyController >= options.controllers)
    return UsageError("--faulty-controller " + std::to_string(*options.faultyController) + " is not one of the " +
                      std::to_string(options.controllers) + " controllers (0 to " +
                      std::to_string(options.controllers - 1) + ")");
  return std::nullopt;
}

}  // namespace

// The app checks each value on its own first, then CheckJob and TakeFaults check values against
// each other. When a status is returned, options may be only partly filled.
std::optional<int> ParseRunnerOptions(int argc, char** argv, RunnerOptions& options) {
  CLI::App app{
      "Runs PROGRAM with emulated QM520-USB controllers attached, as USB devices that libusb, "
      "fxload and cycfx2prog can reach.\nWhile it runs: qm520-emu --power-cycle (or SIGUSR1) power-cycles "
      "the controllers, SIGUSR2 unplugs them or plugs them back in.\nExits with PROGRAM's exit status.",
      "qm520-emu"};
  app.footer(std::string("Usage: qm520-emu [OPTIONS] -- PROGRAM [ARGS...]\n       qm520-emu --power-cycle\n"
                         "       qm520-emu --write-image FILE [--image-size N] [--firmware-version X.Y]\n\n") +
             kExitStatusHelp);
  app.set_version_flag("-V,--version", std::string("qm520-emu ") + QM520_VERSION, "print the version and exit");
  // A placeholder names each value; the parser's type names (TEXT, INT:INT in [...]) say nothing.
  app.get_formatter()->label("REQUIRED", "");
  GivenWords given;
  // In the order --help lists them.
  AddControllerOptions(app, options, given);
  AddFaultOptions(app, options, given);
  AddEepromOptions(app, options);
  AddImageOptions(app, options, given);
  AddRunOptions(app, options);
  app.positionals_at_end(true);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end here with 0; any other parse error is bad usage.
    if (error.get_exit_code() == 0) return app.exit(error);
    return UsageError(InOurWords(app, error));
  }
  // The test is for a status being present, not for it being nonzero. CheckJob comes first, so a
  // wrong job is reported before a wrong fault.
  if (const auto exit = CheckJob(options, given)) return exit;
  return TakeFaults(app, options, given);
}

}  // namespace qm520emu
