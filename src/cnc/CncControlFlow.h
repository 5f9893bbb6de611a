// The subroutine calls (G65 … G28 … G05) and loops (G73 … G06) of a part
// program, the same on the mill and the lathe. Each step gives the block to go
// on at; 0 means the program cannot go on, with the message in error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cnc/CncProgram.h"

namespace teska::cnc {

// How deep calls and loops may nest.
inline constexpr int kMillMaxNesting = 256;

class CncControlFlow {
 public:
  struct Call {
    int Block;  // the G65 block
    bool Incremental;
    int Code;
  };

  CncControlFlow() {
    m_calls.reserve(kMillMaxNesting);
    m_loops.reserve(kMillMaxNesting);
  }
  void Reset() {
    m_calls.clear();
    m_loops.clear();
  }

  // G05: the call returned from, or false when no call is open.
  bool Return(Call& call) {
    if (m_calls.empty()) return false;
    call = m_calls.back();
    m_calls.pop_back();
    return true;
  }
  // G06 at block: the block after the loop's end or after its G73.
  int EndLoop(int block, std::string& error) {
    if (m_loops.empty()) {
      error = "Not In Loop";
      return 0;
    }
    Loop& loop = m_loops.back();
    if (--loop.Left >= 1) return loop.Block + 1;
    m_loops.pop_back();
    return block + 1;
  }
  // G65 of call.Block: the block after the G28 whose X is subroutine.
  int Enter(std::span<const CncBlock> blocks, std::int16_t subroutine, const Call& call, std::string& error) {
    if (static_cast<int>(m_calls.size()) >= kMillMaxNesting) {
      error = "Subroutine calls nested too deeply in line " + std::to_string(call.Block);
      return 0;
    }
    for (std::size_t row = 0; row < blocks.size(); ++row) {
      if (blocks[row].G == 28 && blocks[row].X == subroutine) {
        m_calls.push_back(call);
        return static_cast<int>(row) + 2;
      }
    }
    error = "Subroutine Not Defined";
    return 0;
  }
  // G73 at block, repeating its body this many times.
  int StartLoop(int block, int repetitions, std::string& error) {
    if (static_cast<int>(m_loops.size()) >= kMillMaxNesting) {
      error = "Loops nested too deeply in line " + std::to_string(block);
      return 0;
    }
    m_loops.push_back({repetitions, block});
    return block + 1;
  }

 private:
  struct Loop {
    int Left;
    int Block;
  };
  std::vector<Call> m_calls;
  std::vector<Loop> m_loops;
};

}  // namespace teska::cnc
