#include "platform/ui/file/afx_file.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/paths/utf8_paths.h"
#ifdef _WIN32
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

// A file is read by one thread at a time, so its lines are read a character at a time without
// taking the stream's lock for each one (a HEX file of a few hundred lines is read several
// times over by an update).
int NextChar(std::FILE* stream) {
#ifdef _WIN32
  return _getc_nolock(stream);
#else
  return getc_unlocked(stream);
#endif
}

CFileException::Cause CauseOf(int osError) {
  switch (osError) {
    case ENOENT:
      return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EWOULDBLOCK:  // the exclusive lock is held elsewhere
      return CFileException::accessDenied;
    case EIO:
      return CFileException::hardIO;
    default:
      return CFileException::genericException;
  }
}

bool Fail(CFileException* error, const char* fileName, int osError) {
  // A null name is stored as an empty string, because std::string cannot be built from a null
  // pointer.
  if (error) *error = CFileException(CauseOf(osError), fileName ? fileName : "", osError);
  return false;
}

}  // namespace

CFile::~CFile() { Abort(); }

#ifdef _WIN32
bool CFile::Open(const char* fileName, unsigned openFlags, CFileException* error) {
  Abort();
  if (!fileName) return Fail(error, fileName, EINVAL);
  if ((openFlags & (modeWrite | modeReadWrite)) != 0) return Fail(error, fileName, EROFS);
  // Windows' own sharing: an exclusive open denies every other open of the file meanwhile. The
  // name is UTF-8, opened with the wide call, so that any name reaches its file.
  if (qmpaths::PathTooLong(fileName)) return Fail(error, fileName, ENAMETOOLONG);
  const bool exclusive = (openFlags & 0x0070u) == shareExclusive;
  std::FILE* stream = qmpaths::OpenFile(fileName, "rb", exclusive);
  if (!stream) return Fail(error, fileName, errno);
  struct stat status {};
  const bool known = fstat(_fileno(stream), &status) == 0;
  const int osError = errno;
  if (!known || !S_ISREG(status.st_mode)) {
    std::fclose(stream);
    // No folder opens as a file; a device ("CON", "NUL") has no length or end to read a file by.
    if (!known) return Fail(error, fileName, osError);
    if (S_ISDIR(status.st_mode)) return Fail(error, fileName, EISDIR);
    if (error) *error = CFileException(CFileException::notRegularFile, fileName, ENODEV);
    return false;
  }
  m_pStream = stream;
  m_openFlags = openFlags;
  m_strFileName = fileName;
  return true;
}
#else
bool CFile::Open(const char* fileName, unsigned openFlags, CFileException* error) {
  Abort();
  if (!fileName) return Fail(error, fileName, EINVAL);
  if ((openFlags & (modeWrite | modeReadWrite)) != 0) return Fail(error, fileName, EROFS);
  // Opened without blocking, so that a FIFO with no writer cannot hold the caller here; only a
  // regular file gets further.
  const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(error, fileName, errno);
  const auto refuse = [&](int osError, CFileException::Cause cause) {
    close(fd);
    if (error) *error = CFileException(cause, fileName, osError);
    return false;
  };
  struct stat status {};
  if (fstat(fd, &status) != 0) return refuse(errno, CauseOf(errno));
  // Windows opens no folder as a file.
  if (S_ISDIR(status.st_mode)) return refuse(EISDIR, CauseOf(EISDIR));
  // A FIFO, a device or a socket has no length, and may have no end, to read a file by.
  if (!S_ISREG(status.st_mode)) return refuse(ENODEV, CFileException::notRegularFile);
  const int flags = fcntl(fd, F_GETFL);
  std::FILE* stream =
      flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
  if (!stream) return refuse(errno, CauseOf(errno));
  if ((openFlags & 0x0070u) == shareExclusive && flock(fileno(stream), LOCK_EX | LOCK_NB) != 0) {
    const int osError = errno;
    std::fclose(stream);
    return Fail(error, fileName, osError);
  }
  m_pStream = stream;
  m_openFlags = openFlags;
  m_strFileName = fileName;
  return true;
}
#endif

void CFile::ThrowLastError() const {
  // Taken first, before building the exception can change errno; callers must get here straight
  // from the failed call.
  const int osError = errno;
  throw CFileException(CauseOf(osError), m_strFileName, osError);
}

void CFile::RequireOpen() const {
  if (!m_pStream) throw CFileException(CFileException::genericException, m_strFileName, EBADF);
}

unsigned CFile::Read(void* buffer, unsigned count) {
  RequireOpen();
  if (count == 0) return 0;
  // Cleared so that a stale code from earlier work is not reported if the stream fails without
  // setting errno; zero maps to genericException.
  errno = 0;
  const std::size_t got = std::fread(buffer, 1, count, m_pStream);
  // A short count alone is the end of the file: asking 100 bytes of a 30-byte file returns 30,
  // then 0.
  if (got < count && std::ferror(m_pStream)) ThrowLastError();
  return static_cast<unsigned>(got);
}

std::uint64_t CFile::GetLength() const {
  RequireOpen();
  struct stat status {};
  if (fstat(fileno(m_pStream), &status) != 0) ThrowLastError();
  return static_cast<std::uint64_t>(status.st_size);
}

void CFile::SeekToBegin() {
  RequireOpen();
  if (std::fseek(m_pStream, 0, SEEK_SET) != 0) ThrowLastError();
  // Also drops an old error flag, which would otherwise make the next short read throw.
  std::clearerr(m_pStream);
}

void CFile::Close() {
  if (!m_pStream) return;
  std::FILE* stream = m_pStream;
  // Cleared before fclose, which ends the stream even when it fails, so a throw here cannot lead
  // to a second close.
  m_pStream = nullptr;
  if (std::fclose(stream) != 0) ThrowLastError();
}

void CFile::Abort() {
  if (!m_pStream) return;
  std::fclose(m_pStream);
  m_pStream = nullptr;
}

bool CStdioFile::ReadString(std::string& line) { return ReadString(line, line.max_size()); }

bool CStdioFile::ReadString(std::string& line, std::size_t maxLength) {
  RequireOpen();
  line.clear();
  errno = 0;
  bool readAny = false;
  for (int c; line.size() < maxLength && (c = NextChar(m_pStream)) != EOF;) {
    readAny = true;
    if (c == '\n') {
      if ((m_openFlags & typeBinary) == 0 && !line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
  if (std::ferror(m_pStream)) ThrowLastError();
  return readAny;
}
