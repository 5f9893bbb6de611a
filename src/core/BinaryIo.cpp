/*
 * Reads and writes little-endian numbers, floats and length-prefixed Cp1252 texts. The reader
 * checks each read against the bytes left and throws FileFormatError with the byte position, while
 * the writer appends to its own buffer. ReadWholeFile accepts only regular files up to a size
 * limit. WriteFileAtomically writes a temporary file next to the target, flushes it to disk and
 * renames it over the target, so the target is replaced only by a complete file.
 */
#include "core/BinaryIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

#include "core/Cp1252.h"
#include "core/Errors.h"

namespace teska::core {

void BinaryReader::Fail(const std::string& what) const {
  throw FileFormatError(m_name, m_pos,
                        "File " + m_name + " not valid: " + what + " at byte " + std::to_string(m_pos));
}

// Comparing the count with the bytes remaining, rather than adding to the position, cannot
// overflow.
void BinaryReader::Need(std::size_t count, const char* what) const {
  if (count > Remaining()) Fail(std::string("unexpected end of file reading ") + what);
}

std::int16_t BinaryReader::ReadInt16() {
  Need(2, "a number");
  const auto& d = *m_data;
  // The bytes 34 12 read as 0x1234.
  const auto v = static_cast<std::uint16_t>(d[m_pos] | (d[m_pos + 1] << 8));
  m_pos += 2;
  return static_cast<std::int16_t>(v);
}

std::int32_t BinaryReader::ReadInt32() {
  Need(4, "a number");
  const auto& d = *m_data;
  std::uint32_t v = 0;
  // Bytes are taken from the highest (offset 3) down, each one shifted in below the ones before
  // it.
  for (int i = 3; i >= 0; --i) v = (v << 8) | d[m_pos + static_cast<std::size_t>(i)];
  m_pos += 4;
  return static_cast<std::int32_t>(v);
}

// The four bytes are reinterpreted as a float's bit pattern, not converted as a number.
float BinaryReader::ReadFloat() { return std::bit_cast<float>(static_cast<std::uint32_t>(ReadInt32())); }

std::string BinaryReader::ReadText() {
  const std::int16_t len = ReadInt16();
  if (len < 0) {
    // Steps back so that the error names the position of the length field.
    m_pos -= 2;
    Fail("negative text length");
  }
  Need(static_cast<std::size_t>(len), "a text");
  std::string_view raw(reinterpret_cast<const char*>(m_data->data() + m_pos), static_cast<std::size_t>(len));
  m_pos += static_cast<std::size_t>(len);
  return Cp1252ToUtf8(raw);
}

void BinaryReader::ReadBytes(std::uint8_t* out, std::size_t count) {
  Need(count, "a block");
  std::memcpy(out, m_data->data() + m_pos, count);
  m_pos += count;
}

void BinaryWriter::WriteInt16(std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  m_data.push_back(static_cast<std::uint8_t>(u & 0xFF));
  m_data.push_back(static_cast<std::uint8_t>(u >> 8));
}

void BinaryWriter::WriteInt32(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) {
    m_data.push_back(static_cast<std::uint8_t>(u & 0xFF));
    u >>= 8;
  }
}

void BinaryWriter::WriteFloat(float v) {
  WriteInt32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(v)));
}

void BinaryWriter::WriteText(std::string_view text) {
  std::string bytes = Utf8ToCp1252(text);
  // 32767 is the largest length an int16 prefix can hold. The cut is made after conversion to
  // Cp1252, so it is counted in bytes.
  if (bytes.size() > 32767) bytes.resize(32767);
  WriteInt16(static_cast<std::int16_t>(bytes.size()));
  m_data.insert(m_data.end(), bytes.begin(), bytes.end());
}

void BinaryWriter::WriteBytes(const std::uint8_t* data, std::size_t count) {
  m_data.insert(m_data.end(), data, data + count);
}

namespace {

// "64 MiB" for whole mebibytes, else the bytes.
std::string SizeText(std::uintmax_t bytes) {
  constexpr std::uintmax_t kMiB = 1024 * 1024;
  // 64 × 1024 × 1024 gives "64 MiB". A size of 1.5 MiB is not a whole mebibyte, so it gives
  // "1572864 bytes".
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Closes a file descriptor when it goes.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Bytes ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  const std::string name = path.string();
  // Non-blocking, so that opening a pipe with no writer returns at once; it
  // is refused below, and reading a regular file is not affected.
  const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) throw IoError("Unable to open " + name + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) throw IoError("Unable to read " + name + ": " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) throw IoError("Unable to open " + name + ": it is a folder, not a file");
  // Only regular files get past this point.
  if (!S_ISREG(info.st_mode))
    throw IoError("Unable to open " + name + ": it is a device, pipe or socket, not a file");
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  // The size is checked before anything is allocated, so an oversized file never costs memory.
  if (size > maxBytes) {
    throw IoError("Unable to open " + name + ": it holds " + SizeText(size) +
                  ", more than the largest file TESKA reads (" + SizeText(maxBytes) + ")");
  }
  Bytes data;
  try {
    data.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw IoError("Unable to read " + name + ": not enough memory for " + SizeText(size));
  }
  // A file that shrinks while it is read gives what it still holds; one that
  // grows gives the size it had when it was opened.
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(file.fd, data.data() + done, data.size() - done);
    // A read interrupted by a signal is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw IoError("Unable to read " + name + ": " + std::strerror(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Trims the buffer to what was actually read.
  data.resize(done);
  return data;
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         const std::function<void()>& beforeRename) {
  namespace fs = std::filesystem;
  // The temporary file sits in the target's own folder, so the rename stays on one filesystem.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::random_device rd;
  const fs::path temp = folder / ("." + path.filename().string() + ".tmp" + std::to_string(rd() % 1000000));
  // O_EXCL refuses a name that already exists rather than writing into that file.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw IoError("Unable to write " + path.string());
  // The new file keeps the permissions of the one it replaces (a settings
  // file kept private stays private).
  if (struct stat old{}; ::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  std::size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // A failed or zero-byte write ends the loop and discards the temporary file.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data reaches the disk before the name switches, and a failed close counts as a failed
  // write.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    throw IoError("Unable to write " + path.string());
  }
  // The hook runs once the new file is complete and before the target is replaced. If it throws,
  // the target is untouched, the temporary file is removed and the exception passes on.
  if (beforeRename) {
    try {
      beforeRename();
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
  }
  std::error_code ec;
  // Replaces the target in one step. The error-code form lets the temporary file be removed before
  // the error is reported.
  fs::rename(temp, path, ec);
  if (ec) {
    ::unlink(temp.c_str());
    throw IoError("Unable to write " + path.string() + ": " + ec.message());
  }
}

void WriteFileAtomically(const std::filesystem::path& path, const Bytes& data,
                         const std::function<void()>& beforeRename) {
  WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                      beforeRename);
}

}  // namespace teska::core
