// The library's ten exports. Each one makes the library's module state current for the whole
// call, so that its messages carry the library's caption, and restores the caller's on return.
// Each holds the controller's exchange lock from its packet to its reply, so that no other
// thread or program can take its reply or slip a packet in between.
#include <cstring>
#include <memory>
#include <new>

#include "qmusb/qmusb.h"
#include "qmusb/qmusb_app.h"
#include "channel/exchange_lock.h"
#include "qmusb/transport.h"

namespace {

constexpr int16_t kOk = QMUSB_OK;
constexpr int16_t kFailed = QMUSB_FAILED;

constexpr BYTE kEcho = 0x01;
constexpr BYTE kReadEeprom = 0x02;
constexpr BYTE kWriteEeprom = 0x03;
constexpr BYTE kGoto = 0x04;
constexpr BYTE kQuery = 0x05;
constexpr BYTE kReset = 0x06;
constexpr BYTE kStepDown = 0x07;
constexpr BYTE kStepUp = 0x08;
constexpr BYTE kZero = 0x09;

constexpr int kBlockSize = 8;
// Eight-byte replies land in a heap buffer of this size, cleared before the read.
constexpr std::size_t kReplyBufferSize = 10;
constexpr int16_t kHighestInstance = 64;
constexpr int16_t kInstanceRefused = QMUSB_REFUSED;
constexpr int16_t kNoSuchController = QMUSB_NO_SUCH_CONTROLLER;

// Reads a reply of length bytes into buffer and judges its status byte. A reply shorter than
// its command's size fails too: the caller must never take bytes that did not come for data.
bool ReadAndJudge(BYTE* buffer, int length) {
  DWORD received = 0;
  if (!ReadReply(buffer, length, &received) || CheckReplyStatus(buffer[0]) < 0) return false;
  if (received < static_cast<DWORD>(length)) {
    ReportShortReply();
    return false;
  }
  return true;
}

// Runs one command's exchange under the controller's lock; a controller that another caller
// keeps for the whole timeout fails the command.
template <typename Exchange>
int16_t Locked(Exchange exchange) {
  ExchangeLock lock(g_szLinkName);
  if (!lock.Held()) {
    ReportBusy();
    return kFailed;
  }
  return exchange();
}

// A command whose one-byte reply carries only its status.
int16_t SimpleCommand(BYTE code, int32_t value, int length) {
  if (!SendCommand(code, value, length)) return kFailed;
  BYTE reply = 0;
  return ReadAndJudge(&reply, 1) ? kOk : kFailed;
}

std::unique_ptr<BYTE[]> NewReplyBuffer() {
  return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[kReplyBufferSize]());
}

// A command whose eight-byte reply is handed to the caller, one byte per element.
int16_t BlockCommand(BYTE code, int16_t* block) {
  if (!SendCommand(code, 0, 1)) return kFailed;
  const auto reply = NewReplyBuffer();
  if (!reply || !ReadAndJudge(reply.get(), kBlockSize)) return kFailed;
  for (int i = 0; i < kBlockSize; ++i) block[i] = reply[i];
  return kOk;
}

}  // namespace

extern "C" {

QMUSB_API int16_t QMUSB_CALL qmEcho(int16_t value, int16_t* echo) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Locked([&] {
    if (!SendCommand(kEcho, value, 2)) return kFailed;
    BYTE reply = 0;
    if (!ReadAndJudge(&reply, 1)) return kFailed;
    *echo = reply;
    return kOk;
  });
}

QMUSB_API int16_t QMUSB_CALL qmQuery(int16_t info[8]) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Locked([&] { return BlockCommand(kQuery, info); });
}

QMUSB_API int16_t QMUSB_CALL qmReset(void) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Locked([&] { return SimpleCommand(kReset, 0, 1); });
}

QMUSB_API int16_t QMUSB_CALL qmZero(void) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Locked([&] { return SimpleCommand(kZero, 0, 1); });
}

QMUSB_API int16_t QMUSB_CALL qmStepDn(void) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Locked([&] { return SimpleCommand(kStepDown, 0, 1); });
}

QMUSB_API int16_t QMUSB_CALL qmStepUp(void) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Locked([&] { return SimpleCommand(kStepUp, 0, 1); });
}

QMUSB_API int16_t QMUSB_CALL qmGoto(int16_t position) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Locked([&] { return SimpleCommand(kGoto, position, 2); });
}

QMUSB_API int16_t QMUSB_CALL qmWrEeprom(const int16_t values[8]) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Locked([&] {
    if (!SendData(kWriteEeprom, values, kBlockSize + 1)) return kFailed;
    const auto reply = NewReplyBuffer();
    if (!reply || !ReadAndJudge(reply.get(), 1)) return kFailed;
    return kOk;
  });
}

QMUSB_API int16_t QMUSB_CALL qmRdEeprom(int16_t data[8]) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return Locked([&] { return BlockCommand(kReadEeprom, data); });
}

QMUSB_API int16_t QMUSB_CALL qmDevice(int16_t instance) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (instance > kHighestInstance) return kInstanceRefused;
  // The name changes under this deliverable's turn, so that no exchange of another thread
  // sees it change halfway; the test open then holds the new controller's lock.
  ExchangeLock lock;
  if (!lock.HasTurn()) {
    ReportBusy();
    return kFailed;
  }
  // The low byte plus '0', modulo 256: 0..9 give digits, 10..64 what follows '9' up to 'p',
  // negative instances what lies below '0' (down to a zero character that ends the name).
  g_szLinkName[kLinkInstanceIndex] =
      static_cast<char>(static_cast<BYTE>(static_cast<BYTE>(instance) + '0'));
  if (!lock.Share(g_szLinkName)) {
    ReportBusy();
    return kFailed;
  }
  if (!OpenDriver(g_szLinkName)) {
    g_hDriver = nullptr;
    return kNoSuchController;
  }
  CloseDriver(g_hDriver);
  return kOk;
}

}  // extern "C"
