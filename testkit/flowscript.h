#pragma once
// A byte script of what a hostile peer and the local main loop do to one
// network context: flow packets, NACKs and raw messages from the peer, local
// sends, resend and incoming pumps, time passing, the peer leaving and
// joining. The fuzz target runs arbitrary scripts; the writer makes seeds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testkit {

// Runs the script; false (with the reason) when a buffer went missing or a
// bound was broken.
bool RunFlowScript(const uint8_t* data, size_t size, std::string* why = nullptr);

class FlowScript {
 public:
  // seq relative: the peer's next expected number plus seq (as int16);
  // ack relative: the local next number minus ack.
  FlowScript& Packet(uint32_t seq, uint32_t ack, bool relSeq, bool relAck, uint8_t payload = 0);
  // relative: first = local next number - first, last = first + last.
  FlowScript& Nack(uint32_t first, uint32_t last, bool relative);
  FlowScript& Send(uint8_t payload = 0);
  FlowScript& Resend();
  FlowScript& Incoming();
  FlowScript& Wait(uint8_t ms);
  // source 0 the session (a system message), 1 the peer, 2 a stranger.
  FlowScript& Raw(uint8_t source, const std::vector<uint8_t>& bytes);
  FlowScript& Rejoin();
  std::vector<uint8_t> bytes;

 private:
  void U32(uint32_t v);
};

std::vector<std::pair<std::string, std::vector<uint8_t>>> FlowFuzzSeeds();

}  // namespace testkit
