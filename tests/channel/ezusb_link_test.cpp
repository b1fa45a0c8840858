// The driver stand-in's decoding: each control code's record, as the channel fills it, becomes
// exactly one USB operation on the device.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "channel/driver_channel.h"
#include "platform/ezusb/ezusb_link.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One transfer as the device saw it. The setup packet has meaning for control transfers, the pipe
// for bulk ones; sent stays empty for IN transfers.
struct Operation {
  bool control = false;
  usb::SetupPacket setup;
  std::size_t pipe = 0;
  ezusb::Direction direction = ezusb::Direction::Out;
  std::size_t length = 0;
  Bytes sent;  // OUT data
};

// Records what the link asks of it; IN transfers return `answer` (up to the length asked).
class RecordingDevice final : public ezusb::Device {
 public:
  // Keeps a reference to the log, because the link owns this device and the test needs the entries
  // from outside; the log must outlive the device.
  RecordingDevice(std::vector<Operation>& log, usb::Status status, Bytes answer)
      : log_(log), status_(status), answer_(std::move(answer)) {}

  usb::Status Control(const usb::SetupPacket& setup, std::uint8_t* data, std::uint16_t length,
                      std::size_t& transferred) override {
    // Bit 7 of the request type gives the direction, so 0xC0 is recorded as In and 0x40 as Out.
    // The pipe is set to 0, as a control transfer names none.
    Operation op{true, setup, 0, (setup.requestType & 0x80) ? ezusb::Direction::In
                                                            : ezusb::Direction::Out, length, {}};
    return Perform(op, data, transferred);
  }
  usb::Status Bulk(std::size_t pipe, ezusb::Direction direction, std::uint8_t* data,
                   std::size_t length, std::size_t& transferred) override {
    return Perform(Operation{false, {}, pipe, direction, length, {}}, data, transferred);
  }

 private:
  // Plays both directions for Control and Bulk, then logs the operation and returns the status
  // chosen at construction. The data moves and the log grows even when that status is a failure.
  usb::Status Perform(Operation op, std::uint8_t* data, std::size_t& transferred) {
    if (op.direction == ezusb::Direction::Out) {
      op.sent.assign(data, data + op.length);
      transferred = op.length;
    } else {
      // The smaller of the two lengths keeps the copy inside both buffers: 8 bytes asked with a
      // 2-byte answer moves 2 and leaves the other 6 untouched.
      transferred = std::min(op.length, answer_.size());
      std::copy_n(answer_.begin(), transferred, data);
    }
    log_.push_back(op);
    return status_;
  }

  std::vector<Operation>& log_;
  usb::Status status_;
  Bytes answer_;
};

class DriverLink : public testing::Test {
 protected:
  // Builds a fresh link on a new recording device and drops the previous one, so a returned
  // reference is good until the next call. The log is not cleared: a test that calls this in a
  // loop can check once at the end that no round reached the device.
  ezusb::Link& MakeLink(usb::Status status = usb::Status::Ok, Bytes answer = {}) {
    link_ = std::make_unique<ezusb::Link>(
        std::make_unique<ezusb::ExchangeHold>(std::make_unique<RecordingDevice>(log_, status, answer)));
    return *link_;
  }
  // Declared before link_ and therefore destroyed after it, since the device inside the link
  // refers to this log.
  std::vector<Operation> log_;
  std::unique_ptr<ezusb::Link> link_;
};

TEST_F(DriverLink, VendorRequestOutSendsTheRecordsDataByte) {
  VendorRequestIn record{};
  record.bRequest = 0xA0;
  record.wValue = 0xE600;  // CPUCS
  record.wLength = 1;
  record.direction = 0;
  record.bData = 1;
  // A start value other than the expected 1 shows that the call wrote the count.
  DWORD returned = 99;
  EXPECT_EQ(MakeLink().Request(IOCTL_EZUSB_VENDOR_REQUEST, &record, sizeof record, nullptr, 0,
                               &returned),
            ERROR_SUCCESS);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_TRUE(log_[0].control);
  EXPECT_EQ(log_[0].setup.requestType, 0x40);
  EXPECT_EQ(log_[0].setup.request, 0xA0);
  EXPECT_EQ(log_[0].setup.value, 0xE600);
  EXPECT_EQ(log_[0].setup.index, 0);
  EXPECT_EQ(log_[0].sent, Bytes{1});
  EXPECT_EQ(returned, 1u);
}

// The record has room for one data byte, so an outgoing length of 2 has no second byte to send.
// Direction is 0, out, from the empty initializer.
TEST_F(DriverLink, VendorRequestOutCannotSendMoreThanItsOneByte) {
  VendorRequestIn record{};
  record.wLength = 2;
  EXPECT_EQ(MakeLink().Request(IOCTL_EZUSB_VENDOR_REQUEST, &record, sizeof record, nullptr, 0,
                               nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(log_.empty());
}

// With direction 1 the data goes to the caller's output buffer instead of the record's bData, so
// the length may be more than one: here 3 bytes are asked for and 3 arrive.
TEST_F(DriverLink, VendorRequestInFillsTheOutputBuffer) {
  VendorRequestIn record{};
  record.bRequest = 0xA0;
  record.wValue = 0x0010;
  record.wLength = 3;
  record.direction = 1;
  std::uint8_t buffer[3] = {};
  DWORD returned = 0;
  EXPECT_EQ(MakeLink(usb::Status::Ok, {7, 8, 9}).Request(IOCTL_EZUSB_VENDOR_REQUEST, &record,
                                                         sizeof record, buffer, sizeof buffer,
                                                         &returned),
            ERROR_SUCCESS);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].setup.requestType, 0xC0);
  EXPECT_EQ(log_[0].length, 3u);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{7, 8, 9}));
  EXPECT_EQ(returned, 3u);
}

// The three record fields and the setup byte they pack into: direction in bit 7, type in bits 5
// and 6, recipient in the low five bits.
struct RequestTypeCase {
  BYTE direction, type, recipient;
  std::uint8_t bmRequestType;
};

// googletest finds this overload by argument type and uses it to print the case. The fields are
// converted to int because a BYTE would be streamed as a character.
void PrintTo(const RequestTypeCase& c, std::ostream* out) {
  *out << "direction " << int{c.direction} << " type " << int{c.type} << " recipient " << int{c.recipient};
}

class VendorOrClassRequests : public DriverLink,
                              public testing::WithParamInterface<RequestTypeCase> {};

TEST_P(VendorOrClassRequests, BecomeOneControlTransferOnTheOutputBuffer) {
  const auto& param = GetParam();
  VendorOrClassRequest record{};
  record.direction = param.direction;
  record.requestType = param.type;
  record.recepient = param.recipient;
  record.request = 0xA2;
  record.value = 0x0102;
  record.index = 0x0304;
  // The same buffer is the source of an OUT request and the target of an IN request, so its
  // contents tell the two apart.
  std::uint8_t buffer[4] = {1, 2, 3, 4};
  DWORD returned = 0;
  EXPECT_EQ(MakeLink(usb::Status::Ok, {9, 9}).Request(IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, &record,
                                                      sizeof record, buffer, sizeof buffer,
                                                      &returned),
            ERROR_SUCCESS);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_TRUE(log_[0].control);
  EXPECT_EQ(log_[0].setup.requestType, param.bmRequestType);
  EXPECT_EQ(log_[0].setup.request, 0xA2);
  EXPECT_EQ(log_[0].setup.value, 0x0102);
  EXPECT_EQ(log_[0].setup.index, 0x0304);
  EXPECT_EQ(log_[0].length, 4u);
  if (param.direction == 0) {
    EXPECT_EQ(log_[0].sent, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(returned, 4u);
  } else {
    // The device answers with two bytes for the four asked, so the last two keep their old values
    // and the count is 2.
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{9, 9, 3, 4}));
    EXPECT_EQ(returned, 2u);
  }
}

// For {1, 1, 1} the byte is 0x80 + 0x20 + 0x01 = 0xA1; for {0, 0, 2} just the recipient remains,
// 0x02.
INSTANTIATE_TEST_SUITE_P(Driver, VendorOrClassRequests,
                         testing::Values(RequestTypeCase{0, 2, 0, 0x40},
                                         RequestTypeCase{1, 2, 0, 0xC0},
                                         RequestTypeCase{1, 1, 1, 0xA1},
                                         RequestTypeCase{0, 0, 2, 0x02}));

// Each case has one field too large for its bits: direction 2 needs a second bit, type 4 a third,
// and recipient 0x20 would run into the type bits and change the request's type.
TEST_F(DriverLink, VendorOrClassRequestRefusesFieldsOutsideTheSetupByte) {
  for (const auto& [direction, type, recipient] :
       {std::tuple<BYTE, BYTE, BYTE>{2, 2, 0}, {0, 4, 0}, {0, 2, 0x20}}) {
    VendorOrClassRequest record{};
    record.direction = direction;
    record.requestType = type;
    record.recepient = recipient;
    std::uint8_t buffer[1] = {};
    EXPECT_EQ(MakeLink().Request(IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, &record, sizeof record,
                                 buffer, sizeof buffer, nullptr),
              ERROR_INVALID_PARAMETER);
  }
  EXPECT_TRUE(log_.empty());
}

// The record's address becomes the setup packet's value and the index stays 0; the whole buffer
// goes out in one transfer.
TEST_F(DriverLink, AnchorDownloadWritesTheBufferAtTheAddress) {
  AnchorDownloadOffset record{0x1234};
  std::uint8_t buffer[3] = {0xC0, 0xFF, 0xEE};
  DWORD returned = 0;
  EXPECT_EQ(MakeLink().Request(IOCTL_EZUSB_ANCHOR_DOWNLOAD, &record,
                               sizeof record, buffer, sizeof buffer, &returned),
            ERROR_SUCCESS);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].setup.requestType, 0x40);
  EXPECT_EQ(log_[0].setup.request, 0xA0);
  EXPECT_EQ(log_[0].setup.value, 0x1234);
  EXPECT_EQ(log_[0].setup.index, 0);
  EXPECT_EQ(log_[0].sent, (Bytes{0xC0, 0xFF, 0xEE}));
  EXPECT_EQ(returned, 3u);
}

TEST_F(DriverLink, BulkRequestsUseTheRecordsPipe) {
  // One link serves both requests, so the log shows them in order. The answer matters to the read
  // alone, since OUT transfers ignore it.
  auto& link = MakeLink(usb::Status::Ok, {0x00, 0x51});
  BulkPipe write{kWritePipe};
  std::uint8_t packet[2] = {0x01, 0xF0};
  DWORD returned = 0;
  EXPECT_EQ(link.Request(IOCTL_EZUSB_BULK_WRITE, &write, sizeof write, packet, sizeof packet,
                         &returned),
            ERROR_SUCCESS);
  EXPECT_EQ(returned, 2u);
  BulkPipe read{kReadPipe};
  std::uint8_t reply[8] = {};
  EXPECT_EQ(link.Request(IOCTL_EZUSB_BULK_READ, &read, sizeof read, reply, sizeof reply,
                         &returned),
            ERROR_SUCCESS);
  EXPECT_EQ(returned, 2u) << "bytes moved, not bytes asked for";
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_FALSE(log_[0].control);
  // The record's pipe number reaches the device unchanged: 0 for writing, 2 for reading. The
  // direction comes from the control code.
  EXPECT_EQ(log_[0].pipe, 0u);
  EXPECT_EQ(log_[0].direction, ezusb::Direction::Out);
  EXPECT_EQ(log_[0].sent, (Bytes{0x01, 0xF0}));
  EXPECT_EQ(log_[1].pipe, 2u);
  EXPECT_EQ(log_[1].direction, ezusb::Direction::In);
  EXPECT_EQ(log_[1].length, 8u);
}

TEST_F(DriverLink, RecordShorterThanItsCodeWantsIsRefusedBeforeAnyTransfer) {
  // Sixteen bytes are more than any record here needs, so a refusal can come just from the size
  // passed with it.
  std::uint8_t record[16] = {};
  std::uint8_t buffer[8] = {};
  // Pairs each code with the full size of its record. The first call passes one byte less, such as
  // 9 for a vendor request's 10; the second passes the full size with a null record. Both must
  // fail the same way.
  for (const auto& [code, size] : {std::pair<DWORD, DWORD>{IOCTL_EZUSB_VENDOR_REQUEST, 10},
                                   {IOCTL_EZUSB_VENDOR_OR_CLASS_REQUEST, 10},
                                   {IOCTL_EZUSB_ANCHOR_DOWNLOAD, 2},
                                   {IOCTL_EZUSB_BULK_WRITE, 4},
                                   {IOCTL_EZUSB_BULK_READ, 4}}) {
    EXPECT_EQ(MakeLink().Request(code, record, size - 1, buffer, sizeof buffer, nullptr),
              ERROR_INVALID_PARAMETER)
        << std::hex << code;
    EXPECT_EQ(MakeLink().Request(code, nullptr, size, buffer, sizeof buffer, nullptr),
              ERROR_INVALID_PARAMETER)
        << std::hex << code;
  }
  EXPECT_TRUE(log_.empty());
}

TEST_F(DriverLink, UnknownControlCodeIsAnInvalidFunction) {
  std::uint8_t record[16] = {};
  // The record is large enough for the known codes, so the code itself is what gets refused, and
  // with a different error than a bad record.
  EXPECT_EQ(MakeLink().Request(0x222000, record, sizeof record, nullptr, 0, nullptr),
            ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(log_.empty());
}

struct ErrorCase {
  usb::Status status;
  DWORD windowsError;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << usb::Describe(c.status); }

class DeviceFailures : public DriverLink, public testing::WithParamInterface<ErrorCase> {};

// The link gets no answer bytes, so the read moves nothing in any case. For Ok this shows that an
// empty read still counts as success.
TEST_P(DeviceFailures, ComeBackAsWindowsErrorCodes) {
  BulkPipe read{kReadPipe};
  std::uint8_t reply[8] = {};
  EXPECT_EQ(MakeLink(GetParam().status).Request(IOCTL_EZUSB_BULK_READ, &read, sizeof read, reply,
                                                sizeof reply, nullptr),
            GetParam().windowsError);
}

// Pipe and Other share ERROR_GEN_FAILURE, so a caller cannot get the USB status back from the
// Windows code.
INSTANTIATE_TEST_SUITE_P(
    Driver, DeviceFailures,
    testing::Values(ErrorCase{usb::Status::Ok, ERROR_SUCCESS},
                    ErrorCase{usb::Status::NotFound, ERROR_FILE_NOT_FOUND},
                    ErrorCase{usb::Status::AccessDenied, ERROR_ACCESS_DENIED},
                    ErrorCase{usb::Status::Pipe, ERROR_GEN_FAILURE},
                    ErrorCase{usb::Status::Timeout, ERROR_SEM_TIMEOUT},
                    ErrorCase{usb::Status::NoDevice, ERROR_DEVICE_NOT_CONNECTED},
                    ErrorCase{usb::Status::Overflow, ERROR_MORE_DATA},
                    ErrorCase{usb::Status::Busy, ERROR_BUSY},
                    ErrorCase{usb::Status::InvalidParam, ERROR_INVALID_PARAMETER},
                    ErrorCase{usb::Status::Other, ERROR_GEN_FAILURE}));

// A transport whose system reports its own error codes (WinUSB) has them passed on unchanged,
// through the same decoding; a record refused before any transfer still reads as 87.
class SystemErrorDevice final : public ezusb::Device {
 public:
  // Both transfers fail with Other, the one status for which ErrorOf below has a code of its own.
  usb::Status Control(const usb::SetupPacket&, std::uint8_t*, std::uint16_t, std::size_t& transferred) override {
    transferred = 0;
    return usb::Status::Other;
  }
  usb::Status Bulk(std::size_t, ezusb::Direction, std::uint8_t*, std::size_t, std::size_t& transferred) override {
    transferred = 0;
    return usb::Status::Other;
  }
  // Replaces the code for Other and leaves the remaining statuses to the common table, so the
  // usual codes keep their meaning on this transport.
  DWORD ErrorOf(usb::Status status) const override {
    return status == usb::Status::Other ? kSystemError : ezusb::WindowsErrorOf(status);
  }
  // Differs from ERROR_GEN_FAILURE, the common table's code for Other, so the test can tell which
  // of the two was used.
  static constexpr DWORD kSystemError = 22;
};

TEST(TransportErrors, ATransportsOwnErrorCodeIsWhatTheCallerReads) {
  ezusb::Link link(std::make_unique<ezusb::ExchangeHold>(std::make_unique<SystemErrorDevice>()));
  BulkPipe read{kReadPipe};
  std::uint8_t reply[8] = {};
  EXPECT_EQ(link.Request(IOCTL_EZUSB_BULK_READ, &read, sizeof read, reply, sizeof reply, nullptr),
            SystemErrorDevice::kSystemError);
  AnchorDownloadOffset offset{0x1000};
  std::uint8_t code[4] = {1, 2, 3, 4};
  EXPECT_EQ(link.Request(IOCTL_EZUSB_ANCHOR_DOWNLOAD, &offset, sizeof offset, code, sizeof code, nullptr),
            SystemErrorDevice::kSystemError);
  // One byte short, so the link refuses the record itself. The device would have produced
  // kSystemError, so the other code proves it was not reached.
  EXPECT_EQ(link.Request(IOCTL_EZUSB_ANCHOR_DOWNLOAD, &offset, sizeof offset - 1, code, sizeof code, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
