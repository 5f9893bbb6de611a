// Exceptions for input/output and file-format failures. Expected outcomes
// (validation, program check, run-time failures) are values, not exceptions.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace teska::core {

class TeskaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be opened, read or written.
class IoError : public TeskaError {
 public:
  using TeskaError::TeskaError;
};

// A file was read but its content is damaged or short. Names the file and the
// byte offset (or line) where reading stopped.
class FileFormatError : public TeskaError {
 public:
  FileFormatError(std::string file, std::size_t offset, const std::string& what)
      : TeskaError(what), m_file(std::move(file)), m_offset(offset) {}
  const std::string& File() const { return m_file; }
  std::size_t Offset() const { return m_offset; }

 private:
  std::string m_file;
  std::size_t m_offset;
};

}  // namespace teska::core
