// The framework's file classes, for reading: CFile reads bytes, CStdioFile adds text-mode line
// reading. Open reports failure by its result (and fills the optional exception); after a
// successful open, every failure other than reaching the end of the file is raised as a
// CFileException by value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ui/core/afx_exception.h"

class CFile {
 public:
  // Open flags with the framework's values. Only reading is supported.
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };

  CFile() = default;
  // Closes the file if still open, ignoring errors: a destructor must not throw.
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens an existing file for reading. shareExclusive takes an exclusive lock on it, so a
  // second open of a locked file fails, as a sharing violation does on Windows. Only a regular
  // file opens: a folder fails as on Windows, and a FIFO, a device or a socket fails at once
  // with the cause notRegularFile (never waiting for a FIFO's writer). Returns false on failure,
  // with the cause in *error when given.
  virtual bool Open(const char* fileName, unsigned openFlags, CFileException* error = nullptr);

  // Reads up to count bytes; fewer at the end of the file.
  unsigned Read(void* buffer, unsigned count);
  std::uint64_t GetLength() const;
  void SeekToBegin();
  // Closes the file; an error while closing is raised after the file is released.
  void Close();
  // Closes the file, ignoring errors.
  void Abort();

  bool IsOpen() const { return m_pStream != nullptr; }

 protected:
  [[noreturn]] void ThrowLastError() const;
  void RequireOpen() const;

  std::FILE* m_pStream = nullptr;
  unsigned m_openFlags = 0;
  std::string m_strFileName;
};

class CStdioFile : public CFile {
 public:
  // Reads the next line without its line end. In text mode a "\r\n" line end counts as "\n", as
  // it does on Windows. Returns false at the end of the file when nothing was left to read.
  bool ReadString(std::string& line);
  // The same, but reads no more than maxLength characters of a line: a longer line comes back
  // cut to maxLength, the rest of it left unread (a file that is one endless line costs no more
  // than maxLength).
  bool ReadString(std::string& line, std::size_t maxLength);
};
