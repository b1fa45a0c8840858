/*
 * Checks the file classes against real files: line reading in text and binary mode, reading raw
 * bytes in pieces, the cause reported when an open fails, exclusive sharing, and the exceptions
 * raised by failed reads and closed files. The files are mostly written into a TempFolder local to
 * the test, so tests share no state. Failed opens are checked through the return value and the
 * optional error object, while failures after that are expected as thrown CFileException objects.
 */
#include "platform/ui/file/afx_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/transfer/temp_folder.h"

namespace {

// The exclusive share flag makes a second open of the same file fail while the first is still
// open, so a test has to close one CFile before it opens the path again.
constexpr unsigned kReadUnshared = CFile::modeRead | CFile::shareExclusive;

std::vector<std::string> ReadLines(const std::string& path, unsigned type) {
  CStdioFile file;
  // A failed open is recorded but does not stop the helper; the read on the closed file then
  // throws, which ends the test.
  EXPECT_TRUE(file.Open(path.c_str(), kReadUnshared | type));
  std::vector<std::string> lines;
  // ReadString returns false at the end of the file, and an empty line still counts as a line, so
  // the loop cannot stop early on one.
  for (std::string line; file.ReadString(line);) lines.push_back(line);
  return lines;
}

TEST(StdioFileLines, TextModeDropsBothLineEnds) {
  TempFolder folder;
  // Covers both line ends, an empty line and a last line without a line feed. A carriage return is
  // dropped only in front of a line feed, so the final "last\r" keeps its own.
  folder.Write("a.hex", std::string("one\r\ntwo\n\nlast\r"));
  EXPECT_EQ(ReadLines(folder.File("a.hex"), CFile::typeText),
            (std::vector<std::string>{"one", "two", "", "last\r"}));
}

TEST(StdioFileLines, BinaryModeKeepsCarriageReturns) {
  TempFolder folder;
  folder.Write("a.hex", std::string("one\r\ntwo\n"));
  EXPECT_EQ(ReadLines(folder.File("a.hex"), CFile::typeBinary),
            (std::vector<std::string>{"one\r", "two"}));
}

TEST(StdioFileLines, KeepsNulBytesAndEndsOnEmptyFile) {
  TempFolder folder;
  // The explicit length 4 is needed because a string built from the bare literal would stop at the
  // NUL and hold only "a".
  folder.Write("nul", std::string("a\0b\n", 4));
  folder.Write("empty", std::string());
  EXPECT_EQ(ReadLines(folder.File("nul"), CFile::typeText), (std::vector<std::string>{std::string("a\0b", 3)}));
  EXPECT_TRUE(ReadLines(folder.File("empty"), CFile::typeText).empty());
}

TEST(StdioFileLines, ALimitedReadTakesNoMoreOfALineThanItsLimit) {
  TempFolder folder;
  // The first line is longer than the first limit, the second is shorter than its limit, and the
  // last has 1048576 characters and no line end.
  folder.Write("a.hex", std::string("abcdef\r\nxy\n") + std::string(1 << 20, 'z'));
  CStdioFile file;
  ASSERT_TRUE(file.Open(folder.File("a.hex").c_str(), kReadUnshared | CFile::typeText));
  std::string line;
  ASSERT_TRUE(file.ReadString(line, 4));
  EXPECT_EQ(line, "abcd");  // cut; the rest of the line stays unread
  // Continues inside the cut line: "ef" is all that is left, and the carriage return and line feed
  // are consumed with it, so the next read starts at "xy".
  ASSERT_TRUE(file.ReadString(line, 8));
  EXPECT_EQ(line, "ef");
  ASSERT_TRUE(file.ReadString(line, 8));
  EXPECT_EQ(line, "xy");
  // A megabyte without a line end costs no more than the limit.
  ASSERT_TRUE(file.ReadString(line, 175));
  EXPECT_EQ(line, std::string(175, 'z'));
}

TEST(StdioFileLines, SeekToBeginReadsAgain) {
  TempFolder folder;
  folder.Write("a.hex", std::string("x\ny\n"));
  CStdioFile file;
  ASSERT_TRUE(file.Open(folder.File("a.hex").c_str(), kReadUnshared | CFile::typeText));
  std::string line;
  // Drains the file until ReadString reports the end, so the read after the seek also shows that
  // the end state is cleared.
  while (file.ReadString(line)) {
  }
  file.SeekToBegin();
  ASSERT_TRUE(file.ReadString(line));
  EXPECT_EQ(line, "x");
}

TEST(FileBytes, ReadsInPiecesAndReportsLength) {
  TempFolder folder;
  std::vector<unsigned char> bytes(40);
  // Gives 40 different values, so a shifted or repeated piece shows up; the last is 39 * 7 = 273,
  // stored as 17.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  folder.Write("img", bytes);
  CFile file;
  ASSERT_TRUE(file.Open(folder.File("img").c_str(), kReadUnshared | CFile::typeBinary));
  EXPECT_EQ(file.GetLength(), 40u);
  unsigned char buffer[32] = {};
  EXPECT_EQ(file.Read(buffer, 32), 32u);
  EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 32),
            std::vector<unsigned char>(bytes.begin(), bytes.begin() + 32));
  // 40 bytes less the 32 already read leave 8, which land at the start of the buffer, so buffer[7]
  // is the byte at offset 39.
  EXPECT_EQ(file.Read(buffer, 32), 8u);  // the end of the file is no error
  EXPECT_EQ(buffer[7], bytes[39]);
  // At the end a further read returns 0 and does not throw.
  EXPECT_EQ(file.Read(buffer, 32), 0u);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
}

// What stands at the path that fails to open.
enum class Make { Nothing, Folder, Fifo, LinkToDevZero };

struct OpenFailure {
  const char* name;
  Make make;
  CFileException::Cause cause;
};

void PrintTo(const OpenFailure& row, std::ostream* out) { *out << row.name; }

class FileOpenFailure : public testing::TestWithParam<OpenFailure> {};

TEST_P(FileOpenFailure, ReturnsFalseWithTheCause) {
  TempFolder folder;
  const std::string path = folder.File(GetParam().name);
  switch (GetParam().make) {
    case Make::Nothing: break;
    case Make::Folder: std::filesystem::create_directory(path); break;
    // Opening a FIFO for reading normally waits for a writer, so an Open that did not guard
    // against this would hang here rather than fail.
    case Make::Fifo: ASSERT_TRUE(folder.Put(GetParam().name, NotRegular::Fifo)); break;
    case Make::LinkToDevZero: ASSERT_TRUE(folder.Put(GetParam().name, NotRegular::LinkToDevZero)); break;
  }
  CFile file;
  // Starts as none with an empty name, so the cause and path checked below can only come from
  // Open.
  CFileException error(CFileException::none, "");
  EXPECT_FALSE(file.Open(path.c_str(), kReadUnshared, &error));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(error.m_cause, GetParam().cause);
  EXPECT_EQ(error.m_strFileName, path);
}

// The second missing row lacks the parent folder rather than the file itself and must give the
// same cause.
INSTANTIATE_TEST_SUITE_P(Causes, FileOpenFailure,
                         testing::Values(OpenFailure{"missing", Make::Nothing, CFileException::fileNotFound},
                                         OpenFailure{"folder", Make::Folder, CFileException::accessDenied},
                                         OpenFailure{"missing/below", Make::Nothing, CFileException::fileNotFound},
                                         OpenFailure{"fifo", Make::Fifo, CFileException::notRegularFile},
                                         OpenFailure{"zeros", Make::LinkToDevZero, CFileException::notRegularFile}));

TEST(FileOpenFailure, NotARegularFileIsNamedInTheStopBox) {
  CFile file;
  CFileException error(CFileException::none, "");
  EXPECT_FALSE(file.Open("/dev/zero", kReadUnshared, &error));
  EXPECT_EQ(error.GetErrorMessage(), "/dev/zero is not a regular file.");
}

TEST(FileSharing, UnsharedFileCannotBeOpenedTwice) {
  TempFolder folder;
  folder.Write("img", std::string("abc"));
  const std::string path = folder.File("img");
  CFile first;
  ASSERT_TRUE(first.Open(path.c_str(), kReadUnshared));
  CFile second;
  CFileException error(CFileException::none, "");
  EXPECT_FALSE(second.Open(path.c_str(), kReadUnshared, &error));
  EXPECT_EQ(error.m_cause, CFileException::accessDenied);
  first.Close();
  // The same object whose open was refused can be used again once the first file is closed.
  EXPECT_TRUE(second.Open(path.c_str(), kReadUnshared));
}

TEST(FileSharing, WritingIsRefused) {
  TempFolder folder;
  folder.Write("img", std::string("abc"));
  CFile file;
  // The file exists and nobody holds it, so the refusal comes from the write mode alone.
  EXPECT_FALSE(file.Open(folder.File("img").c_str(), CFile::modeWrite));
}

// Reading the process's own memory at address 0 fails with an I/O error.
constexpr char kUnreadableFile[] = "/proc/self/mem";

TEST(FileErrors, ReadErrorsAreRaised) {
  {
    CStdioFile text;
    ASSERT_TRUE(text.Open(kUnreadableFile, kReadUnshared | CFile::typeText));
    std::string line;
    try {
      text.ReadString(line);
      // Reached only if ReadString returns normally; FAIL then leaves the test function at once.
      FAIL() << "no exception";
    } catch (const CFileException& error) {
      EXPECT_EQ(error.m_cause, CFileException::hardIO);
      EXPECT_EQ(error.GetErrorMessage(),
                std::string("A hardware I/O error was reported while accessing ") + kUnreadableFile + ".");
    }
  }  // closing releases the lock for the next open

  CFile binary;
  ASSERT_TRUE(binary.Open(kUnreadableFile, kReadUnshared | CFile::typeBinary));
  unsigned char buffer[16];
  // The byte reader must raise the same failure as the line reader, not return a count of 0 that
  // would look like the end of the file.
  EXPECT_THROW(binary.Read(buffer, sizeof buffer), CFileException);
}

TEST(FileErrors, UseOfAClosedFileIsRaised) {
  CStdioFile file;
  std::string line;
  unsigned char buffer[1];
  EXPECT_THROW(file.ReadString(line), CFileException);
  EXPECT_THROW(file.Read(buffer, 1), CFileException);
  EXPECT_THROW(file.GetLength(), CFileException);
  EXPECT_THROW(file.SeekToBegin(), CFileException);
  // Close is the exception: on a file that was never opened it does nothing harmful, so callers
  // need not check first.
  EXPECT_NO_THROW(file.Close());
}

}  // namespace
