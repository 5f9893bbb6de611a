// Builds file sections byte by byte from their layouts, independent of the
// writers under test.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "core/BinaryIo.h"

namespace teska::testing {

class SectionBytes {
 public:
  SectionBytes& I16(int v) {
    const auto u = static_cast<std::uint16_t>(v);
    m_data.push_back(static_cast<std::uint8_t>(u & 0xFF));
    m_data.push_back(static_cast<std::uint8_t>(u >> 8));
    return *this;
  }
  SectionBytes& I32(std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
      m_data.push_back(static_cast<std::uint8_t>((u >> shift) & 0xFF));
    return *this;
  }
  SectionBytes& F32(float v) { return I32(std::bit_cast<std::uint32_t>(v)); }
  // Raw code-page bytes behind a 16-bit length.
  SectionBytes& Text(const std::string& bytes) {
    I16(static_cast<int>(bytes.size()));
    return Raw(bytes);
  }
  SectionBytes& Raw(const std::string& bytes) {
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    return *this;
  }
  SectionBytes& Append(const core::Bytes& bytes) {
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    return *this;
  }

  const core::Bytes& Data() const { return m_data; }
  std::size_t Size() const { return m_data.size(); }

 private:
  core::Bytes m_data;
};

// The first size bytes of data.
inline core::Bytes Cut(const core::Bytes& data, std::size_t size) {
  return core::Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace teska::testing
