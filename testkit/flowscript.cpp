/*
 * Interprets a byte string as a series of network events and checks after each one that the
 * context under test has kept its rules. RunFlowScript takes an opcode and its operands from
 * Reader, acts on a small rig, then counts the message buffers, the held locks and the hold lists.
 * FlowScript writes the same encoding, so its methods and the switch must agree on the order and
 * width of operands. FlowFuzzSeeds uses it to make the starting scripts.
 */
#include "testkit/flowscript.h"

#include <algorithm>

#include "testkit/netrig.h"

namespace testkit {

namespace {

// The order is part of the script format: moving an entry, or adding one, changes what existing
// scripts do, as the opcode is a byte modulo kOpCount.
enum Op : uint8_t { kPacket, kNack, kSend, kResend, kIncoming, kWait, kRaw, kRejoin, kOpCount };

class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool More() const { return i_ < n_; }
  // Reads past the end give 0, so a script cut off in mid-operation still runs and any byte string
  // is valid.
  uint8_t U8() { return i_ < n_ ? d_[i_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(U8()) << (8 * b);
    return v;
  }
  std::vector<uint8_t> Bytes(size_t n) {
    n = std::min(n, n_ - i_);
    std::vector<uint8_t> v(d_ + i_, d_ + i_ + n);
    i_ += n;
    return v;
  }

 private:
  const uint8_t* d_;
  size_t n_, i_ = 0;
};

// A buffer sits in one of these lists between operations, so the sum must stay at kMsgNodeCount; a
// lower sum means one was lost.
int32_t Accounted(NetContext& n) {
  int32_t total = ListSize(n.freelist) + ListSize(n.sendqueue) + ListSize(n.incomingqueue) + ListSize(n.latencyqueue);
  for (FlowQ& f : n.flows) total += ListSize(f.holdlist);
  return total;
}

}  // namespace

bool RunFlowScript(const uint8_t* data, size_t size, std::string* why) {
  Rig rig(1, 2);
  NetContext& net = rig.Net(0);
  Machine& m = *rig.machines[0];
  plat::NetEndpoint* peer = rig.peers[0];
  uint32_t self = m.Id(), pid = peer->LocalId();
  auto fail = [&](const std::string& w) {
    if (why) *why = w;
    return false;
  };
  auto inject = [&](uint32_t from, const std::vector<uint8_t>& wire) {
    rig.hub.Inject(from, self, wire.data(), static_cast<uint32_t>(wire.size()));
    // Drained at once, so the checks after this operation already see the effect of the message.
    net.DrainReceived();
  };
  Reader r(data, size);
  while (r.More()) {
    // Looked up afresh for each operation, since a rejoin replaces the flow.
    FlowQ* f = net.FindFlowQ(pid);
    switch (r.U8() % kOpCount) {
      case kPacket: {
        uint8_t flags = r.U8();
        uint32_t seq = r.U32(), ack = r.U32();
        // The low 16 bits count as a signed distance from the next expected number. With gotseq
        // 10, 0 gives 11, 2 gives 13 and 0xFFFF gives 10, a repeat. Without a flow the number is
        // used as it stands.
        if ((flags & 1) && f) seq = f->gotseq + 1 + static_cast<uint32_t>(static_cast<int16_t>(seq));
        if (flags & 2) ack = net.GetMySendSeq() - (ack & 0xFF);
        auto wire = Wire(kGameMsgFlow, seq, ack);
        auto payload = r.Bytes(r.U8());
        wire.insert(wire.end(), payload.begin(), payload.end());
        inject(pid, wire);
        break;
      }
      case kNack: {
        uint8_t flags = r.U8();
        uint32_t first = r.U32(), last = r.U32();
        if (flags & 1) {
          // With a next send number of 20, operands 5 and 3 ask for 15 to 18.
          first = net.GetMySendSeq() - (first & 0x1FF);
          last = first + (last & 0x1FF);
        }
        inject(pid, Wire(kGameMsgNack, first, last));
        break;
      }
      case kSend: {
        auto packet = FlowPacket(0, 0, std::vector<uint8_t>(r.U8()));
        net.FlowBroadcast(packet.data());
        break;
      }
      case kResend:
        net.ProcessResendQueue();
        break;
      case kIncoming:
        net.ProcessIncomingMsgs();
        // Emptied so that a long script does not pile up delivered messages.
        m.games.clear();
        m.systems.clear();
        break;
      case kWait:
        rig.clock.Advance(r.U8());
        break;
      case kRaw: {
        uint8_t source = r.U8() % 3;
        // The length counts groups of four bytes, so a message has at most 1020.
        auto bytes = r.Bytes(r.U8() * 4u);
        inject(source == 0 ? 0 : source == 1 ? pid : 99, bytes);
        break;
      }
      case kRejoin:
        net.DestroyFlow(pid);
        net.CreateFlowQ(pid);
        break;
    }
    // Discards what the peers were sent, which nothing here reads.
    for (auto* e : rig.peers) Drain(e);
    if (MsgListLocksHeld() != 0) return fail("a list lock left held");
    if (Accounted(net) != kMsgNodeCount) return fail("buffers lost: " + std::to_string(Accounted(net)));
    for (FlowQ& q : net.flows)
      if (ListSize(q.holdlist) > kHoldListMax) return fail("hold list over its bound");
  }
  // Whatever the peer did, the session can be released and every buffer
  // comes back.
  net.ProcessIncomingMsgs();
  // With every flow gone no list may keep a buffer, so the free list alone must hold them all.
  for (uint32_t id : {pid, rig.peers[1]->LocalId(), self}) net.DestroyFlow(id);
  if (ListSize(net.freelist) != kMsgNodeCount) return fail("buffers kept after release: " + std::to_string(ListSize(net.freelist)));
  return true;
}

void FlowScript::U32(uint32_t v) {
  for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

FlowScript& FlowScript::Packet(uint32_t seq, uint32_t ack, bool relSeq, bool relAck, uint8_t payload) {
  bytes.push_back(kPacket);
  bytes.push_back(static_cast<uint8_t>((relSeq ? 1 : 0) | (relAck ? 2 : 0)));
  U32(seq);
  U32(ack);
  bytes.push_back(payload);
  bytes.insert(bytes.end(), payload, 0x5A);
  return *this;
}

FlowScript& FlowScript::Nack(uint32_t first, uint32_t last, bool relative) {
  bytes.push_back(kNack);
  bytes.push_back(relative ? 1 : 0);
  U32(first);
  U32(last);
  return *this;
}

FlowScript& FlowScript::Send(uint8_t payload) {
  bytes.push_back(kSend);
  bytes.push_back(payload);
  return *this;
}

FlowScript& FlowScript::Resend() {
  bytes.push_back(kResend);
  return *this;
}

FlowScript& FlowScript::Incoming() {
  bytes.push_back(kIncoming);
  return *this;
}

FlowScript& FlowScript::Wait(uint8_t ms) {
  bytes.push_back(kWait);
  bytes.push_back(ms);
  return *this;
}

FlowScript& FlowScript::Raw(uint8_t source, const std::vector<uint8_t>& raw) {
  bytes.push_back(kRaw);
  bytes.push_back(source);
  // Rounded up to whole groups, with zeros filling the rest: 5 bytes give a count of 2 and 3
  // zeros. The count is one byte, so raw must not exceed 1020 bytes.
  bytes.push_back(static_cast<uint8_t>((raw.size() + 3) / 4));
  bytes.insert(bytes.end(), raw.begin(), raw.end());
  bytes.insert(bytes.end(), (4 - raw.size() % 4) % 4, 0);
  return *this;
}

FlowScript& FlowScript::Rejoin() {
  bytes.push_back(kRejoin);
  return *this;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> FlowFuzzSeeds() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  FlowScript s;
  for (int i = 0; i < 4; ++i) s.Send(8).Packet(0, 0, true, true, 8).Wait(20);
  s.Incoming();
  seeds.push_back({"in-order", s.bytes});

  s = FlowScript();
  for (int i = 0; i < 6; ++i) s.Send();
  // The later packets come out of order: while gotseq stays at 10, they carry 13, 14 and then 11,
  // and 12 is never sent.
  s.Packet(0, 3, true, true).Packet(2, 0, true, true).Wait(5).Packet(3, 0, true, true).Packet(0, 0, true, true);
  s.Nack(5, 3, true).Resend().Incoming();
  seeds.push_back({"gap-and-nack", s.bytes});

  s = FlowScript();
  for (int i = 0; i < 5; ++i) s.Send();
  // The NACK spans the whole 32-bit range, and the packets carry an acknowledgement of the highest
  // number and a sequence 300 past the expected one.
  s.Nack(0, 0xFFFFFFFFu, false).Resend().Packet(1, 0xFFFFFFFFu, false, false).Packet(300, 0, true, false);
  seeds.push_back({"hostile-ranges", s.bytes});

  s = FlowScript();
  // Number 2 is left out and 3 comes twice before the flow is replaced.
  s.Packet(1, 0, false, false).Packet(3, 0, false, false).Packet(3, 0, false, false).Rejoin();
  s.Packet(7, 0, false, false).Raw(1, {11, 0, 0, 0, 1}).Raw(0, {0x31, 0, 0, 0}).Raw(2, {12, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
  s.Raw(1, {14, 0, 0, 0, 100, 0, 0, 0, 50, 0, 0, 0}).Send().Incoming();
  seeds.push_back({"rejoin-and-strangers", s.bytes});
  return seeds;
}

}  // namespace testkit
