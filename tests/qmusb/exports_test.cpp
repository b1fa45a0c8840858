// The ten exports of libqmusb on the emulated controller: each command's packet as the
// controller receives it, its reply size and copy-out, the status rule, and every way a
// command can fail, with the caller's output left as it was.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "qmusb/qmusb.h"
#include "tests/qmusb/library_test_fixture.h"
#include "tests/support/emulated_test_env.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;
using qm520emu::Fault;
using qm520emu::FaultTarget;

// The tests compare whole texts, so the wording and the two spaces after the full stop must match
// the library's message exactly.
constexpr char kOpenFailed[] =
    "Failed to open the USB driver.  Please check the USB connection status.";
constexpr char kFault[] = "Error!!! The board doesn't work correctly!";
constexpr char kUnsupported[] =
    "Invalid!!! The current board doesn't support this function.  Please check the manual.";
// Results are zero-extended bytes, at most 0x00FF, so a written element cannot be mistaken for an
// untouched one.
constexpr std::int16_t kSentinel = 0x5A5A;

// Room for the eight elements of the array commands and one guard element after them.
using Output = std::array<std::int16_t, 9>;

// Each element travels as its low byte: 0x02F1 becomes 0xF1 and -1 becomes 0xFF. The first low
// byte must not be 0x0D or 0x11, because qmRdEeprom gets it back as the first byte of its reply,
// where it is judged as the status.
const std::int16_t kEepromValues[8] = {0x0110, 0x02F1, -1, 0x0433, 0x0544, 0x0655, 0x0766,
                                       0x0877};

// One row of the table behind EachCommand. The wrapper gives all commands one signature, and those
// without output ignore the pointer.
struct Command {
  const char* name;
  std::function<std::int16_t(std::int16_t* out)> call;
  Bytes packet;            // as the controller receives it
  std::size_t replySize;   // bytes read back
  // Zero for the commands whose single reply byte is nothing but a status.
  std::size_t outputs;     // elements written on success
};

// GoogleTest finds this by argument-dependent lookup and names the command in a failure instead of
// dumping the bytes of the struct.
void PrintTo(const Command& command, std::ostream* out) { *out << command.name; }

// Arguments wider than a byte show that the low byte alone is sent: 0x1F0 goes out as 0xF0 and
// 0x1234 as 0x34. The echo argument must also avoid the two failing statuses, since its reply is
// judged like any other.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"qmEcho", [](std::int16_t* out) { return qmEcho(0x1F0, out); }, {0x01, 0xF0}, 1, 1},
      {"qmQuery", [](std::int16_t* out) { return qmQuery(out); }, {0x05}, 8, 8},
      {"qmReset", [](std::int16_t*) { return qmReset(); }, {0x06}, 1, 0},
      {"qmZero", [](std::int16_t*) { return qmZero(); }, {0x09}, 1, 0},
      {"qmStepDn", [](std::int16_t*) { return qmStepDn(); }, {0x07}, 1, 0},
      {"qmStepUp", [](std::int16_t*) { return qmStepUp(); }, {0x08}, 1, 0},
      {"qmGoto", [](std::int16_t*) { return qmGoto(0x1234); }, {0x04, 0x34}, 1, 0},
      {"qmWrEeprom", [](std::int16_t*) { return qmWrEeprom(kEepromValues); },
       {0x03, 0x10, 0xF1, 0xFF, 0x33, 0x44, 0x55, 0x66, 0x77}, 1, 0},
      {"qmRdEeprom", [](std::int16_t* out) { return qmRdEeprom(out); }, {0x02}, 8, 8},
  };
  return commands;
}

Output Sentinels() {
  Output out;
  out.fill(kSentinel);
  return out;
}

class LibraryTest : public FirstControllerTest {
 protected:
  // Every box of the library is the global box: its caption, the warning icon, OK.
  static void ExpectLibraryBoxes() {
    // With no boxes recorded this passes, so the number and the texts of the boxes have to be
    // checked separately.
    for (const auto& box : RecordedBoxes()) {
      EXPECT_EQ(box.caption, "qmUSB") << box.text;
      EXPECT_EQ(box.type, MB_OK | MB_ICONEXCLAMATION) << box.text;
      EXPECT_EQ(box.owner, nullptr) << box.text;
    }
  }
};

class EachCommand : public LibraryTest, public testing::WithParamInterface<Command> {
 protected:
  // Runs the command with sentinel-filled output, expecting failure with exactly `texts`.
  void ExpectFailure(const Texts& texts) {
    Output out = Sentinels();
    EXPECT_EQ(GetParam().call(out.data()), QMUSB_FAILED);
    EXPECT_EQ(out, Sentinels()) << "output touched on failure";
    // The record holds everything since the last clear. A test that expects two failures must
    // clear it in between, or the first text shows up here again.
    EXPECT_EQ(RecordedTexts(), texts);
    ExpectLibraryBoxes();
    EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState()) << "caller's module state restored";
    // Every way out of an exchange closes its link and ends its claim.
    EXPECT_FALSE(Chip().InterfaceClaimed()) << "claim left behind";
  }
};

// The suffix of each test's name, as in Library/EachCommand.ShortReplyFailsTheCommand/qmEcho. It
// has to be unique and made of letters, digits and underscores.
std::string CommandName(const testing::TestParamInfo<Command>& info) { return info.param.name; }

TEST_P(EachCommand, SendsItsPacketOnPipeZeroAndReadsOneReply) {
  Output out = Sentinels();
  EXPECT_EQ(GetParam().call(out.data()), QMUSB_OK);
  const auto sent = Chip().BulkOut();
  // Fatal, because the next lines index the first packet.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].endpoint, 0x02);
  EXPECT_EQ(sent[0].data, GetParam().packet);
  EXPECT_EQ(Chip().BulkIn().size(), 1u);
  EXPECT_TRUE(RecordedBoxes().empty());
  // What must stay untouched begins after the command's own results: all nine elements for
  // qmReset, elements 1 to 8 for qmEcho, and the guard element alone for qmQuery.
  for (std::size_t i = GetParam().outputs; i < out.size(); ++i) EXPECT_EQ(out[i], kSentinel) << i;
  EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
  EXPECT_FALSE(Chip().InterfaceClaimed()) << "claim left behind";
}

TEST_P(EachCommand, ReadsExactlyItsReplySize) {
  // A zero status counts as success, so the length alone decides both halves of this test. The
  // first call shows no box, which leaves the record empty for ExpectFailure.
  Chip().ScriptReply(Bytes(GetParam().replySize, 0x00));
  Output out = Sentinels();
  EXPECT_EQ(GetParam().call(out.data()), QMUSB_OK);
  // One byte more than the command reads is more than the device may send.
  Chip().ScriptReply(Bytes(GetParam().replySize + 1, 0x00));
  ExpectFailure({"Error code = 234"});
}

TEST_P(EachCommand, FailsOnTheControllersFaultStatus) {
  Chip().ArmFault(Fault::Status0D, FaultTarget::BulkIn);
  ExpectFailure({kFault});
}

TEST_P(EachCommand, FailsOnTheControllersUnsupportedStatus) {
  Chip().ArmFault(Fault::Status11, FaultTarget::BulkIn);
  ExpectFailure({kUnsupported});
}

TEST_P(EachCommand, TakesEveryOtherStatusAsSuccess) {
  // 0x0C and 0x12 lie right beside the failing 0x0D and 0x11, so a comparison that is off by one
  // or tests a range is caught. 0xFF would come back as -1 if it were sign-extended.
  for (const std::uint8_t status : {0x00, 0xFF, 0x0C, 0x12}) {
    // The filler differs from every status tried, so the check of the first element proves that
    // the status byte itself is handed back as data.
    Bytes reply(GetParam().replySize, 0x21);
    reply[0] = status;
    Chip().ScriptReply(reply);
    Output out = Sentinels();
    EXPECT_EQ(GetParam().call(out.data()), QMUSB_OK) << int{status};
    if (GetParam().outputs > 0) {
      EXPECT_EQ(out[0], status);
    }
  }
  EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_P(EachCommand, OnAnAbsentControllerShowsTheOpenFailureOnceAndIssuesNothing) {
  // The choice takes effect although nothing is attached there, and it shows no box, so the one
  // text expected below comes from the command. The next test's SetUp chooses instance 0 again.
  EXPECT_EQ(qmDevice(1), QMUSB_NO_SUCH_CONTROLLER);
  ExpectFailure({kOpenFailed});
  EXPECT_EQ(Chip().TransferCount(), 0u);
}

TEST_P(EachCommand, OnAnUnpluggedControllerShowsTheOpenFailureOnce) {
  Chip().Unplug();
  ExpectFailure({kOpenFailed});
}

TEST_P(EachCommand, StalledWriteStopsTheCommandBeforeItsRead) {
  Chip().ArmFault(Fault::Stall, FaultTarget::BulkOut);
  ExpectFailure({"Error code = 31"});
  // The stalled write is the one transfer counted; a read issued after it would make two.
  EXPECT_EQ(Chip().TransferCount(), 1u);
  EXPECT_TRUE(Chip().BulkIn().empty());
  // The stall was cleared: the next command goes through.
  ClearRecordedBoxes();
  Output out = Sentinels();
  EXPECT_EQ(GetParam().call(out.data()), QMUSB_OK);
}

TEST_P(EachCommand, StalledReadFailsTheCommand) {
  Chip().ArmFault(Fault::Stall, FaultTarget::BulkIn);
  ExpectFailure({"Error code = 31"});
}

TEST_P(EachCommand, TimedOutReadFailsTheCommandInBoundedTime) {
  Chip().ArmFault(Fault::Timeout, FaultTarget::BulkIn);
  const auto start = std::chrono::steady_clock::now();
  ExpectFailure({"Error code = 121"});
  // A generous ceiling that tells a timeout from a hang; the length of the timeout itself is not
  // checked.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_P(EachCommand, ControllerGoneAfterTheSendFailsTheRead) {
  // One transfer is let through, so the packet arrives and the read fails. Unplugging before the
  // command gives the open failure instead, as the test above shows.
  Chip().UnplugAfter(1);
  // The read goes out on the claim the packet took, and finds the controller gone.
  ExpectFailure({"Error code = 1167"});
  const auto sent = Chip().BulkOut();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data, GetParam().packet);
}

TEST_P(EachCommand, ControllerGoneWhileTheReadWaitsIsNotConnected) {
  // The armed timeout keeps the read pending long enough for the other thread to pull the cable.
  // The expected 1167 rather than 121 shows that the removal ends the wait before the timeout
  // does.
  Chip().ArmFault(Fault::Timeout, FaultTarget::BulkIn);
  std::thread unplugger([] {
    // Once the read is on its way (write and read seen), the cable comes out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline lets this thread finish even if the command fails before its read and the count
    // stays below two. Otherwise the join would wait forever.
    while (Chip().TransferCount() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Chip().Unplug();
  });
  ExpectFailure({"Error code = 1167"});
  // Reached even when expectations fail, since ExpectFailure makes no fatal assertions. Destroying
  // an unjoined thread would end the whole program, and a late unplug would disturb the next test.
  unplugger.join();
}

TEST_P(EachCommand, ShortReplyFailsTheCommand) {
  Bytes reply(GetParam().replySize, 0x21);
  // Has to come before pop_back: a one-byte reply is empty afterwards and has no first element to
  // set. An eight-byte reply shrinks to seven.
  reply[0] = 0x00;
  reply.pop_back();
  Chip().ScriptReply(reply);
  ExpectFailure({"Error code = 24"});
}

TEST_P(EachCommand, AFaultStatusIsJudgedBeforeTheReplySize) {
  // For the eight-byte commands this reply is also too short. Were the length judged first, the
  // text would be "Error code = 24".
  Chip().ScriptReply({0x0D});  // one status byte, whatever the command's reply size
  ExpectFailure({kFault});
}

TEST_P(EachCommand, LongReplyFailsTheCommand) {
  Chip().ScriptReply(Bytes(64, 0x00));
  ExpectFailure({"Error code = 234"});
}

INSTANTIATE_TEST_SUITE_P(Library, EachCommand, testing::ValuesIn(Commands()), CommandName);

// ---- what each command hands back or changes ----

TEST_F(LibraryTest, EchoStoresTheReplyByteZeroExtended) {
  std::int16_t echo = kSentinel;
  EXPECT_EQ(qmEcho(0xF0, &echo), QMUSB_OK);
  EXPECT_EQ(echo, 240);
  // The reply does not equal the argument here: -1 goes out as 0xFF and is stored as 255. A caller
  // that compares the two must compare low bytes.
  EXPECT_EQ(qmEcho(-1, &echo), QMUSB_OK);
  EXPECT_EQ(echo, 255);
}

TEST_F(LibraryTest, EchoOfTheFaultStatusIsAFault) {
  // The echoed byte is also the reply's status byte.
  std::int16_t echo = kSentinel;
  // A value whose low byte is 0x0D therefore cannot be echoed successfully, even by a healthy
  // controller.
  EXPECT_EQ(qmEcho(0x0D, &echo), QMUSB_FAILED);
  EXPECT_EQ(echo, kSentinel);
  EXPECT_EQ(RecordedTexts(), Texts{kFault});
}

TEST_F(LibraryTest, QueryHandsBackTheInformationBlockZeroExtended) {
  // The first byte doubles as the status and must not be a failing one. 0xFF and 0x80 would turn
  // negative if they were sign-extended.
  Chip().SetInfoBlock({0x00, 0xFF, 0x80, 0x7F, 0x01, 0x02, 0x01, 0x02});
  Output info = Sentinels();
  EXPECT_EQ(qmQuery(info.data()), QMUSB_OK);
  EXPECT_EQ(info, (Output{0, 255, 128, 127, 1, 2, 1, 2, kSentinel}));
}

TEST_F(LibraryTest, EepromAreaIsWrittenAndReadBack) {
  EXPECT_EQ(qmWrEeprom(kEepromValues), QMUSB_OK);
  // Looking into the controller between the two calls keeps matching mistakes in writing and
  // reading from cancelling out.
  EXPECT_EQ(Chip().UserEeprom(),
            (std::array<std::uint8_t, 8>{0x10, 0xF1, 0xFF, 0x33, 0x44, 0x55, 0x66, 0x77}));
  Output data = Sentinels();
  EXPECT_EQ(qmRdEeprom(data.data()), QMUSB_OK);
  EXPECT_EQ(data, (Output{0x10, 0xF1, 0xFF, 0x33, 0x44, 0x55, 0x66, 0x77, kSentinel}));
}

TEST_F(LibraryTest, MovesReachTheController) {
  // An absolute move first, so the result does not depend on where an earlier test left the
  // controller. From 0x34, one step up gives 0x35 and two down give 0x33.
  EXPECT_EQ(qmGoto(0x1234), QMUSB_OK);
  EXPECT_EQ(Chip().Position(), 0x34);
  EXPECT_EQ(qmStepUp(), QMUSB_OK);
  EXPECT_EQ(Chip().Position(), 0x35);
  EXPECT_EQ(qmStepDn(), QMUSB_OK);
  EXPECT_EQ(qmStepDn(), QMUSB_OK);
  EXPECT_EQ(Chip().Position(), 0x33);
  EXPECT_EQ(qmZero(), QMUSB_OK);
  EXPECT_EQ(Chip().Position(), 0);
}

TEST_F(LibraryTest, CallersModuleStateComesBackAndBoxesCarryTheLibrarysTitle) {
  // Declared before the macro's guard, so it is destroyed after the previous state is back. The
  // failing and the succeeding call below must both return to this state, while the box still
  // carries the library's caption and not the host's.
  AFX_MODULE_STATE host("HostProgram");
  AFX_MANAGE_STATE(&host);
  Chip().ArmFault(Fault::Status11, FaultTarget::BulkIn);
  EXPECT_EQ(qmReset(), QMUSB_FAILED);
  EXPECT_EQ(AfxGetModuleState(), &host);
  EXPECT_EQ(qmReset(), QMUSB_OK);
  EXPECT_EQ(AfxGetModuleState(), &host);
  EXPECT_EQ(RecordedTexts(), Texts{kUnsupported});
  ExpectLibraryBoxes();
}

TEST_F(LibraryTest, MissingReplyTimesOut) {
  // A reply nobody sends: the controller is stuck on this read.
  Chip().ArmFault(Fault::Timeout, FaultTarget::BulkIn);
  Output info = Sentinels();
  EXPECT_EQ(qmQuery(info.data()), QMUSB_FAILED);
  EXPECT_EQ(info, Sentinels());
  EXPECT_EQ(RecordedTexts(), Texts{"Error code = 121"});
}

TEST_F(LibraryTest, EmptyReplyFailsTheCommand) {
  // The read completes with no bytes, which is a length error. A reply that does not come at all
  // is a timeout, with code 121.
  Chip().ScriptReply({});
  Output info = Sentinels();
  EXPECT_EQ(qmQuery(info.data()), QMUSB_FAILED);
  EXPECT_EQ(info, Sentinels());
  EXPECT_EQ(RecordedTexts(), Texts{"Error code = 24"});
}

// ---- choosing the controller ----

struct InstanceCase {
  std::int16_t instance;
  std::int16_t result;
};

void PrintTo(const InstanceCase& c, std::ostream* out) { *out << "instance " << c.instance; }

class ChosenInstances : public LibraryTest, public testing::WithParamInterface<InstanceCase> {};

TEST_P(ChosenInstances, WithoutTheirControllerAreShownToNobodyAndStayChosen) {
  EXPECT_EQ(qmDevice(GetParam().instance), GetParam().result);
  EXPECT_TRUE(RecordedBoxes().empty());
  // Every later command addresses the chosen instance, which has no controller.
  EXPECT_EQ(qmReset(), QMUSB_FAILED);
  // Repeated to show that the failed open does not change the choice and is reported afresh for
  // each command.
  EXPECT_EQ(qmReset(), QMUSB_FAILED);
  EXPECT_EQ(RecordedTexts(), (Texts{kOpenFailed, kOpenFailed}));
  EXPECT_EQ(Chip().TransferCount(), 0u);
}

// The positive instances are within range but have nothing attached. The negative ones are taken
// modulo 256, giving 255, 208 and 207, all above the highest instance, 64.
INSTANTIATE_TEST_SUITE_P(Library, ChosenInstances,
                         testing::Values(InstanceCase{3, QMUSB_NO_SUCH_CONTROLLER},
                                         InstanceCase{10, QMUSB_NO_SUCH_CONTROLLER},
                                         InstanceCase{64, QMUSB_NO_SUCH_CONTROLLER},
                                         InstanceCase{-1, QMUSB_NO_SUCH_CONTROLLER},
                                         InstanceCase{-48, QMUSB_NO_SUCH_CONTROLLER},
                                         InstanceCase{-49, QMUSB_NO_SUCH_CONTROLLER}));

TEST_F(LibraryTest, FirstInstanceIsTheAttachedController) {
  EXPECT_EQ(qmDevice(0), QMUSB_OK);
  EXPECT_EQ(qmReset(), QMUSB_OK);
  EXPECT_EQ(Chip().BulkOut().size(), 1u);
  EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(LibraryTest, InstanceAboveSixtyFourIsRefusedAndChangesNothing) {
  // 65 is the first value past the limit and 32767 the largest the parameter can hold.
  for (const std::int16_t instance : {65, 100, 32767}) {
    EXPECT_EQ(qmDevice(instance), QMUSB_REFUSED) << instance;
  }
  EXPECT_EQ(qmReset(), QMUSB_OK) << "still the first controller";
  // A refused choice does not undo an earlier one either.
  EXPECT_EQ(qmDevice(1), QMUSB_NO_SUCH_CONTROLLER);
  EXPECT_EQ(qmDevice(65), QMUSB_REFUSED);
  // Fails because instance 1 is still chosen; had the refusal fallen back to instance 0, this
  // would succeed.
  EXPECT_EQ(qmReset(), QMUSB_FAILED);
  EXPECT_EQ(RecordedTexts(), Texts{kOpenFailed});
}

TEST_F(LibraryTest, ChoosingAnInstanceIssuesNoRequest) {
  EXPECT_EQ(qmDevice(0), QMUSB_OK);
  EXPECT_EQ(Chip().TransferCount(), 0u);
  EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
}

}  // namespace
