#include "net/flow.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/messages.h"
#include "shell/endian.h"

namespace {

constexpr uint32_t kLatencyCap = 10000;
constexpr uint32_t kNackIntervalMax = 3000;
// A gap wider than this is asked for only in part.
constexpr uint32_t kNackSpanMax = 50;
constexpr uint32_t kNackPartial = 10;
// Gaps asked for on one arrival.
constexpr int kMaxGapsNacked = 8;

// Nodes taken out of a list under its lock and given back afterwards, so no
// two list locks are ever held together.
class NodeChain {
 public:
  void Push(MsgNode* node) {
    node->next = head_;
    head_ = node;
  }
  MsgNode* Pop() {
    MsgNode* n = head_;
    if (n) head_ = n->next;
    return n;
  }

 private:
  MsgNode* head_ = nullptr;
};

bool Between(uint32_t key, uint32_t first, uint32_t last) { return key >= first && key <= last; }

}  // namespace

NetContext::NetContext(const NetHooks& hooks) : hooks_(hooks) {}

NetContext::~NetContext() { FlowShutdown(); }

void NetContext::Post(uint32_t message, uintptr_t wParam) {
  if (hooks_.post) hooks_.post(hooks_.user, message, wParam);
}

int NetContext::FlowInit(bool startThread) {
  FlowShutdown();
  for (MsgList* list : {&freelist, &incomingqueue, &sendqueue, &latencyqueue}) ClearMsgList(*list);
  // The buffers start zeroed; what they held before a message is never read.
  for (int i = 0; i < kMsgNodeCount; ++i) {
    MsgNode& n = nodes_[i];
    n = MsgNode{};
    n.capacity = kMsgBufferSize;
    n.buffer = buffers_[i];
    AddMsg(freelist, &n);
  }
  while (events_.Poll() >= 0) continue;
  for (auto& s : shares_) s = 0;
  dropped_ = 0;
  for (int slot = 0; slot < kFlowSlots; ++slot) InitFlowQ(slot);
  initialised_ = true;
  if (startThread) {
    try {
      thread_ = std::thread(&NetContext::PacketThread, this);
    } catch (const std::system_error&) {
      NetDebugPrint("Error launching packet thread\n");
      return 0;
    }
  }
  return 1;
}

void NetContext::FlowShutdown() {
  if (!initialised_) return;
  SetTransport(nullptr);
  events_.Set(0);
  if (thread_.joinable()) thread_.join();
  for (MsgList* list : {&freelist, &incomingqueue, &sendqueue, &latencyqueue}) ClearMsgList(*list);
  for (FlowQ& f : flows) ClearMsgList(f.holdlist);
  initialised_ = false;
}

void NetContext::SetTransport(plat::NetEndpoint* transport) {
  // Once this returns no thread is still inside the old endpoint, so its
  // owner may destroy it.
  std::lock_guard<std::mutex> lock(transportMutex_);
  plat::NetEndpoint* old = transport_.exchange(transport);
  if (old) old->SetReceiveEvent(nullptr, 1);
  if (transport) {
    transport->SetReceiveEvent(&events_, 1);
    events_.Set(1);  // whatever waits already
  }
}

void NetContext::PacketThread() {
  while (events_.Wait() != 0) DrainReceived();
}

bool NetContext::DrainReceived() {
  bool received = false;
  // A sender who never stops would keep this wake from ever ending: the
  // main thread hears of what is queued along the way too.
  constexpr uint32_t kPostEvery = 256;
  uint32_t count = 0;
  for (;;) {
    MsgNode* node = RemHead(freelist);
    if (node == nullptr) node = RemHead(freelist);
    if (node == nullptr) {
      uint32_t from = 0, to = 0, length = kMsgBufferSize;
      if (!DPlayReceive(&from, &to, drainScratch_, &length)) break;
      // Copies a lagging player owes are no reason to drop what the others
      // send.
      if (GiveUpOnLaggard()) node = RemHead(freelist);
      if (node == nullptr) {
        Post(NetNoBuffers, 1);
        break;
      }
      std::memcpy(node->buffer, drainScratch_, length);
      node->from = from;
      node->to = to;
      node->length = length;
    } else {
      node->length = node->capacity;
      if (!DPlayReceive(&node->from, &node->to, node->buffer, &node->length)) {
        ReleaseNode(node);
        break;
      }
    }
    received = true;
    if (++count % kPostEvery == 0) Post(NetIncoming, 0);
    // The session's own reports are never dropped; a player's messages only
    // while he holds less than his share.
    if (node->from != 0) {
      const int share = ShareIndex(node->from);
      const int32_t limit = share < kFlowSlots ? kPeerShare : kStrangerShare;
      if (shares_[share].load(std::memory_order_relaxed) >= limit) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        ReleaseNode(node);
        continue;
      }
      shares_[share].fetch_add(1, std::memory_order_relaxed);
      node->share = share;
    }
    if (!FlowReceive(node)) AddMsg(incomingqueue, node);
  }
  if (received) Post(NetIncoming, 0);
  return received;
}

void NetContext::ReleaseNode(MsgNode* node) {
  if (node->share >= 0 && node->share <= kFlowSlots) shares_[node->share].fetch_sub(1, std::memory_order_relaxed);
  node->share = -1;
  AddMsg(freelist, node);
}

int NetContext::ShareIndex(uint32_t from) {
  FlowQ* f = FindFlowQ(from);
  return f ? static_cast<int>(f - flows) : kFlowSlots;
}

int32_t NetContext::SharedNodes(uint32_t id) { return shares_[ShareIndex(id)].load(std::memory_order_relaxed); }

void NetContext::DiscardIncoming() {
  while (MsgNode* n = RemHead(incomingqueue)) ReleaseNode(n);
}

void NetContext::ProcessIncomingMsgs() {
  if (!session.connected) return;
  // What a peer keeps sending while these are handled waits for the next
  // call, so a flood cannot hold the main thread here; the wake-up posted
  // for it keeps nothing waiting for long.
  int32_t budget = ListSize(incomingqueue);
  while (budget-- > 0) {
    MsgNode* n = RemHead(incomingqueue);
    if (n == nullptr) break;
    if (n->from == 0) {
      if (hooks_.systemMsg) hooks_.systemMsg(hooks_.user, n->buffer + 4, n->length - 4, n->to);
    } else if (hooks_.gameMsg) {
      hooks_.gameMsg(hooks_.user, n->buffer, n->length, n->from, n->to);
    }
    ReleaseNode(n);
  }
  if (ListSize(incomingqueue) > 0) Post(NetIncoming, 0);
}

int NetContext::DPlayReceive(uint32_t* from, uint32_t* to, uint8_t* buffer, uint32_t* length) {
  std::lock_guard<std::mutex> lock(transportMutex_);
  plat::NetEndpoint* t = transport_.load();
  if (t == nullptr || *length < 4) return 0;
  uint32_t room = *length - 4;
  if (!t->Receive(from, to, buffer + 4, &room)) return 0;
  *length = room + 4;
  WriteLe32(buffer, *length);
  if (hooks_.received && *from != 0)
    hooks_.received(hooks_.user, *from, *length, *length >= 8 && ReadLe32(buffer + kMsgType) == kGameMsgFlow);
  return 1;
}

int NetContext::SendUnanswered(uint32_t to, const uint8_t* message, uint32_t size) {
  std::lock_guard<std::mutex> lock(transportMutex_);
  plat::NetEndpoint* t = transport_.load();
  if (t == nullptr || size < 4) return 0;
  return t->Send(to, 0, message + 4, size - 4) == plat::NetSendResult::Ok ? 1 : 0;
}

int NetContext::DPlaySend(uint32_t to, uint32_t flags, const uint8_t* message, uint32_t size) {
  plat::NetSendResult result;
  {
    std::lock_guard<std::mutex> lock(transportMutex_);
    plat::NetEndpoint* t = transport_.load();
    if (t == nullptr || size < 4) return 0;
    result = t->Send(to, flags, message + 4, size - 4);
  }
  if (hooks_.sent) hooks_.sent(hooks_.user, to, size, result == plat::NetSendResult::Ok);
  switch (result) {
    case plat::NetSendResult::Ok:
      return 1;
    case plat::NetSendResult::InvalidPlayer:
      Post(0x46C, to);  // the player left
      return 0;
    default:
      return 0;
  }
}

int NetContext::InitFlowQ(int slot) {
  if (slot < 0 || slot >= kFlowSlots) return 0;
  FlowQ& f = flows[slot];
  f.id = 0;
  ClearMsgList(f.holdlist);
  f.nackRecCount = 0;
  std::fill(std::begin(f.nackHistogram), std::end(f.nackHistogram), 0u);
  f.latencyRingIndex = 0;
  for (auto& e : f.latencyRing) e = 0;
  return 1;
}

int NetContext::CreateFlowQ(uint32_t id) {
  if (id == 0 || id == kPlayerGone) return 0;
  if (FindFlowQ(id)) return 1;
  int slot = 0;
  while (slot < kFlowSlots && flows[slot].id != 0) ++slot;
  if (slot == kFlowSlots) {
    NetDebugPrint("Create FlowQ failed for ID %x \n", id);
    return 0;
  }
  FlowQ& f = flows[slot];
  // A packet the receive thread held for the slot's last player while he
  // was leaving must not reach the new one.
  while (MsgNode* n = RemHead(f.holdlist)) ReleaseNode(n);
  f.gotseq = 0;
  f.maxSeq = 0;
  f.hehas = 0;
  f.lastAckSent = 0;
  f.nxtSeq = 1;
  f.playerMask = 1u << slot;
  presentMask.Or(1u << slot);
  f.resendMask = 1u << (slot + 4);
  resendUnion.Or(1u << (slot + 4));
  for (Shared<uint32_t>* w : {&f.lastSendTime, &f.packetsIn, &f.packetsOut, &f.acked, &f.nacked, &f.dups,
                              &f.latencyMin, &f.latencyMax, &f.latencySum, &f.lossMode, &f.lossPercent,
                              &f.latency, &f.jitter})
    *w = 0;
  for (auto& e : f.sendWindow) e = 0;
  for (auto& e : f.recvWindow) e = 0;
  f.created = Now();
  f.active = session.host ? 1 : 0;
  f.givenUp = 0;
  f.id.StoreRelease(id);
  return 1;
}

FlowQ* NetContext::FindFlowQ(uint32_t id) {
  if (id == 0) return nullptr;  // the mark of a free slot
  for (FlowQ& f : flows)
    if (f.id.LoadAcquire() == id) return &f;
  return nullptr;
}

uint32_t NetContext::GetPlayerMask(uint32_t id) {
  if (FlowQ* f = FindFlowQ(id)) return f->playerMask;
  NetDebugPrint("ERROR: GetPlayerMask: No Flowq for %X\n", id);
  return 0;
}

uint32_t NetContext::GetReSendMask(uint32_t id) {
  if (FlowQ* f = FindFlowQ(id)) return f->resendMask;
  NetDebugPrint("ERROR: GetReSendMask: No Flowq for %X\n", id);
  return 0;
}

void NetContext::ClearPlayerBit(uint32_t firstSeq, uint32_t lastSeq, uint32_t bits) {
  NodeChain done;
  {
    MsgListLock lock(sendqueue);
    uint32_t present = presentMask;
    for (MsgNode* n = sendqueue.first; n;) {
      MsgNode* next = n->next;
      if (Between(n->key, firstSeq, lastSeq)) {
        n->mask &= ~bits;
        if ((n->mask & present) == 0) {
          RemMsgLocked(sendqueue, n);
          done.Push(n);
        }
      }
      n = next;
    }
  }
  while (MsgNode* n = done.Pop()) ReleaseNode(n);
}

int NetContext::DestroyFlow(uint32_t id) {
  if (id == 0 || id == kPlayerGone) return 0;
  FlowQ* f = FindFlowQ(id);
  FlowQ* l = LocalFlow();
  if (f == nullptr || l == nullptr) return 0;
  while (MsgNode* n = RemHead(f->holdlist)) ReleaseNode(n);
  // Every copy, not only those above his last acknowledgement: whatever
  // he claimed, nothing is owed by a player who has gone.
  if (f != l) ClearPlayerBit(1, 0xFFFFFFFFu, f->playerMask | f->resendMask);
  f->id.StoreRelease(0);
  return 1;
}

int32_t NetContext::SendGameMsg(uint8_t* message, uint32_t to, uint32_t flags) {
  if (!session.connected || to == kPlayerGone) return E_FAIL;
  if (session.sessionLost) return DPERR_NOCONNECTION;
  uint32_t length = ReadLe32(message);
  if (length > kMsgBufferSize) return DPERR_SENDTOOBIG;
  if (length < kMsgType + 4) return E_FAIL;
  if (static_cast<int32_t>(ReadLe32(message + kMsgType)) == kGameMsgFlow) {
    if (length < kFlowHeaderBytes) return E_FAIL;
    uint32_t seq = ReadLe32(message + kFlowSeq);
    uint32_t bit = GetPlayerMask(to);
    // A copy nobody owes an acknowledgement for could never be freed.
    const auto owes = [&] {
      FlowQ* f = FindFlowQ(to);
      return bit != 0 && f && !f->givenUp;
    };
    if (owes()) {
      bool found = false;
      {
        MsgListLock lock(sendqueue);
        for (MsgNode* n = sendqueue.last; n; n = n->prev) {
          if (n->key == seq) {
            n->mask |= bit;
            found = true;
            break;
          }
        }
      }
      if (!found) {
        MsgNode* n = RemHead(freelist);
        if (n == nullptr && GiveUpOnLaggard()) n = RemHead(freelist);
        if (n == nullptr) {
          NetDebugPrint("Out of Send Buffers");
          if (!fatalPosted.exchange(true)) Post(WM_CLOSE, 0);
          return E_OUTOFMEMORY;
        }
        if (!owes()) {  // the one given up on was the addressee himself
          ReleaseNode(n);
        } else {
          n->key = seq;
          n->mask = bit;
          n->time = Now();
          n->from = session.localId;
          n->to = to;
          n->length = length;
          std::memcpy(n->buffer, message, length);
          AddMsg(sendqueue, n);
        }
      }
    }
    if (FlowQ* f = FindFlowQ(to)) {
      uint32_t got = f->gotseq;
      WriteLe32(message + kFlowAck, got);
      f->lastAckSent = got;
      f->lastSendTime = Now();
      // A player who joins later is taken to have everything before the
      // first packet he gets. His acknowledgements free copies by their own
      // value, so this skips none of them.
      f->packetsOut.Add(1);
      if (f->hehas == 0 && seq > 1) f->hehas = seq - 1;
      f->bytesOut.Add(length);
      f->sendWindow[seq % kFlowWindow] = 1;
    }
  }
  return DPlaySend(to, flags, message, length);
}

int NetContext::FlowBroadcast(uint8_t* message) {
  FlowQ* l = LocalFlow();
  if (l == nullptr || !l->active) return 0;
  uint32_t seq = l->nxtSeq;
  WriteLe32(message + kFlowSeq, seq);
  for (FlowQ& f : flows) {
    uint32_t id = f.id.LoadAcquire();
    if (id != 0 && &f != l) SendGameMsg(message, id, 0);
  }
  l->nxtSeq = seq + 1;
  return 1;
}

int NetContext::FlowReceive(MsgNode* node) {
  uint8_t* b = node->buffer;
  if (node->from == 0) {
    if (node->length >= kMsgType + 4 && ReadLe32(b + kMsgType) == DPSYS_SESSIONLOST) session.sessionLost = 1;
    return 0;
  }
  if (node->length < kMsgType + 4) return 0;
  int32_t type = static_cast<int32_t>(ReadLe32(b + kMsgType));
  if (type != kGameMsgFlow && type != kGameMsgNack) return 0;
  if (node->length < kFlowHeaderBytes) {  // both carry two words after the type
    ReleaseNode(node);
    return 1;
  }
  FlowQ* f = FindFlowQ(node->from);
  FlowQ* l = LocalFlow();
  if (type == kGameMsgNack) {
    if (f == nullptr || l == nullptr) return 0;
    ReceiveNack(node, node->from);
    ReleaseNode(node);
    return 1;
  }
  if (f == nullptr || l == nullptr || f == l) {
    ReleaseNode(node);
    return 1;
  }
  return ReceiveFlowPacket(node, f, l);
}

void NetContext::ReceiveNack(MsgNode* node, uint32_t from) {
  FlowQ* f = FindFlowQ(from);
  FlowQ* l = LocalFlow();
  if (f == nullptr || l == nullptr) return;
  uint32_t first = ReadLe32(node->buffer + 8);
  uint32_t last = ReadLe32(node->buffer + 12);
  // Only copies still queued can be answered, so the work is bounded by the
  // queue whatever range a peer names.
  uint32_t atOnceSeq[2];
  int atOnce = 0;
  uint32_t resendBit = f->resendMask;
  {
    MsgListLock lock(sendqueue);
    for (MsgNode* n = sendqueue.first; n; n = n->next) {
      if (!Between(n->key, first, last)) continue;
      if (atOnce < 2) {
        atOnceSeq[atOnce++] = n->key;
      } else {
        n->mask |= resendBit;
      }
    }
  }
  if (atOnce == 0) NetDebugPrint("Flow Nack Resend: Msg not found seq %d hehas %d\n", first, uint32_t(f->hehas));
  for (int i = 0; i < atOnce; ++i) {
    uint32_t length = 0;
    {
      MsgListLock lock(sendqueue);
      for (MsgNode* n = sendqueue.first; n; n = n->next) {
        if (n->key == atOnceSeq[i]) {
          n->mask &= ~resendBit;
          length = n->length;
          std::memcpy(nackCopy_, n->buffer, length);
          break;
        }
      }
    }
    if (length == 0) continue;
    WriteLe32(nackCopy_ + kFlowAck, f->gotseq);
    f->sendWindow[atOnceSeq[i] % kFlowWindow] = 2;
    f->resent.Add(1);
    DPlaySend(from, 0, nackCopy_, length);
  }
}

void NetContext::ProcessAck(FlowQ* f, FlowQ* l, uint32_t ack) {
  // An acknowledgement of packets never sent acknowledges nothing. A copy
  // is freed by any acknowledgement at or above its number, not only those
  // above the last one: hehas takes whatever a peer claims, and a claim too
  // high must not keep later copies for ever.
  if (ack != 0 && ack < l->nxtSeq) {
    uint32_t bit = f->playerMask;
    uint32_t now = Now();
    NodeChain done;
    {
      MsgListLock lock(sendqueue);
      uint32_t present = presentMask;
      for (MsgNode* n = sendqueue.first; n;) {
        MsgNode* next = n->next;
        if (n->key <= ack && (n->mask & bit)) {
          n->mask &= ~bit;
          f->sendWindow[n->key % kFlowWindow] = 0;
          f->acked = f->acked + 1;
          uint32_t latency = now - n->time;
          if (f->latencyMin == 0 || latency < f->latencyMin) f->latencyMin = latency;
          latency = std::min(latency, kLatencyCap);
          if (latency > f->latencyMax) f->latencyMax = latency;
          f->latencySum = f->latencySum + latency;
          f->latencyRing[f->latencyRingIndex] = latency;
          f->latencyRingIndex = (f->latencyRingIndex + 1) % kLatencyRingSize;
          if ((n->mask & present) == 0) {
            RemMsgLocked(sendqueue, n);
            done.Push(n);
          }
        }
        n = next;
      }
    }
    while (MsgNode* n = done.Pop()) ReleaseNode(n);
  }
  f->hehas = ack;
}

int NetContext::GiveUpOnLaggard() {
  // The oldest copy is owed by whoever acknowledged least: acknowledgements
  // count up, so he owes every later copy sent to him too.
  FlowQ* laggard = nullptr;
  int32_t owed = 0;
  {
    MsgListLock lock(sendqueue);
    const MsgNode* oldest = sendqueue.first;
    if (oldest == nullptr) return 0;
    for (FlowQ& f : flows) {
      if (f.id.LoadAcquire() == 0 || f.givenUp || !(oldest->mask & f.playerMask)) continue;
      if (laggard == nullptr || f.hehas < laggard->hehas) laggard = &f;
    }
    if (laggard == nullptr) return 0;
    for (const MsgNode* n = sendqueue.first; n; n = n->next) owed += (n->mask & laggard->playerMask) != 0;
    if (owed < kLaggardCopies) return 0;
  }
  NetDebugPrint("Flow: player %X owes %d copies and the buffers ran out; he is given up\n", uint32_t(laggard->id), owed);
  // Once marked, the send path keeps nothing more for him, so the copies
  // freed here stay free.
  laggard->givenUp = 1;
  const uint32_t id = laggard->id;
  ClearPlayerBit(1, 0xFFFFFFFFu, laggard->playerMask | laggard->resendMask);
  Post(0x46C, id);  // the player left
  return 1;
}

void NetContext::PurgeStaleHeads(FlowQ* f) {
  // Held packets at or below what was delivered can never be delivered: a
  // head like that would stop the stream.
  NodeChain stale;
  {
    MsgListLock lock(f->holdlist);
    uint32_t got = f->gotseq;
    while (f->holdlist.first && f->holdlist.first->key <= got) {
      MsgNode* n = f->holdlist.first;
      RemMsgLocked(f->holdlist, n);
      stale.Push(n);
    }
  }
  while (MsgNode* n = stale.Pop()) ReleaseNode(n);
}

void NetContext::NackGap(FlowQ* f, uint32_t first, uint32_t end) {
  bool due = false;
  for (uint32_t s = first; s <= end; ++s)
    if (AddNackRec(f, s)) due = true;
  if (!due) return;
  uint32_t span = end - first + 1;
  f->nacked = f->nacked + span;
  uint32_t last = end;
  if (span > kNackSpanMax) {
    NetDebugPrint("Flow Nacking ERROR too many missing from %d thru %d \n", first, end);
    last = first + kNackPartial;
  }
  for (uint32_t s = first; s <= end; ++s) f->recvWindow[s % kFlowWindow] = 2;
  SendNack(f, first, last);
}

void NetContext::SendNack(FlowQ* f, uint32_t first, uint32_t last) {
  WriteLe32(nackScratch_, sizeof nackScratch_);
  WriteLe32(nackScratch_ + 4, static_cast<uint32_t>(kGameMsgNack));
  WriteLe32(nackScratch_ + 8, first);
  WriteLe32(nackScratch_ + 12, last);
  SendGameMsg(nackScratch_, f->id, 0);
}

int NetContext::ReceiveFlowPacket(MsgNode* node, FlowQ* f, FlowQ* l) {
  uint32_t seq = ReadLe32(node->buffer + kFlowSeq);
  uint32_t ack = ReadLe32(node->buffer + kFlowAck);
  uint32_t now = Now();
  if (seq == 0) {  // numbers count from 1
    ReleaseNode(node);
    return 1;
  }
  uint32_t expected = f->gotseq + 1;
  if (l->nxtSeq == 1 && expected == 1 && !l->active) {
    if (!session.host) {
      f->gotseq = seq - 1;
      expected = seq;
      l->active = 1;
      l->created = now;
    }
  } else if (f->gotseq == 0) {
    f->gotseq = seq - 1;
    expected = seq;
  }
  f->packetsIn = f->packetsIn + 1;
  f->bytesIn = f->bytesIn + node->length;
  f->lastArrival = now;

  if (expected < 10 && seq > expected + 50) {  // left over from an earlier session
    ReleaseNode(node);
    return 1;
  }
  ProcessAck(f, l, ack);
  if (seq > f->maxSeq) f->maxSeq = seq;

  if (seq < expected) {
    f->dups = f->dups + 1;
    ReleaseNode(node);
    return 1;
  }

  if (seq > expected) {
    // No peer can be further ahead than the buffers it keeps copies in.
    if (seq - expected >= static_cast<uint32_t>(kMsgNodeCount)) {
      ReleaseNode(node);
      return 1;
    }
    PurgeStaleHeads(f);
    node->key = seq;
    bool duplicate = false;
    // Every gap below the held packets, not only the first: with holes
    // filled one after another a lossy stream falls behind for good.
    struct Gap {
      uint32_t first, last;
    } gaps[kMaxGapsNacked];
    int gapCount = 0;
    {
      MsgListLock lock(f->holdlist);
      for (MsgNode* n = f->holdlist.first; n && !duplicate; n = n->next) duplicate = n->key == seq;
      if (!duplicate && ListSize(f->holdlist) < kHoldListMax) {
        InsertMsgSortedLocked(f->holdlist, node);
        node = nullptr;
      }
      uint32_t next = expected;
      for (MsgNode* n = f->holdlist.first; n && gapCount < kMaxGapsNacked; n = n->next) {
        if (n->key > next) gaps[gapCount++] = Gap{next, n->key - 1};
        next = std::max(next, n->key + 1);
      }
      if (node && !duplicate && seq > next && gapCount < kMaxGapsNacked) gaps[gapCount++] = Gap{next, seq - 1};
    }
    if (node) {
      if (duplicate) f->dups = f->dups + 1;
      ReleaseNode(node);
    }
    for (int g = 0; g < gapCount; ++g) NackGap(f, gaps[g].first, gaps[g].last);
    return 1;
  }

  AddMsg(incomingqueue, node);
  if (seq == 1) {
    f->gapSum = 0;
    f->gapMin = 10000;
    f->gapMax = 0;
  } else {
    uint32_t gap = now - f->lastInOrder;
    if (gap < f->gapMin) f->gapMin = gap;
    if (gap > f->gapMax) f->gapMax = gap;
    f->gapSum = f->gapSum + gap;
  }
  f->lastInOrder = now;
  f->recvWindow[seq % kFlowWindow] = 1;
  RemoveNackRec(f, seq);
  f->gotseq = seq;
  for (;;) {
    PurgeStaleHeads(f);
    MsgNode* next = nullptr;
    {
      MsgListLock lock(f->holdlist);
      MsgNode* h = f->holdlist.first;
      if (h && h->key == f->gotseq + 1) {
        RemMsgLocked(f->holdlist, h);
        next = h;
      }
    }
    if (next == nullptr) break;
    uint32_t s = next->key;
    AddMsg(incomingqueue, next);
    RemoveNackRec(f, s);
    f->recvWindow[s % kFlowWindow] = 1;
    f->gotseq = s;
  }
  return 1;
}

int NetContext::AddNackRec(FlowQ* f, uint32_t seq) {
  uint32_t now = Now();
  uint32_t interval = std::min<uint32_t>(f->latencySum / std::max<uint32_t>(f->acked, 1), kNackIntervalMax);
  // The mean acknowledgement time includes the stalls that NACKs end; paced
  // by it alone, a lossy stream waits longer with every stall until it never
  // catches up. Twice the fastest round trip bounds it.
  if (f->latencyMin != 0) interval = std::min(interval, 2 * f->latencyMin);
  for (int i = 0; i < f->nackRecCount; ++i) {
    NackRec& r = f->nackRecs[i];
    if (r.seq != seq) continue;
    if (now > r.time + interval) {
      ++r.count;
      r.time = now;
      return 1;
    }
    return 0;
  }
  int i = f->nackRecCount;
  if (i == kNackRecMax) {
    NetDebugPrint("Nack Rec Array full for ID %x, %d\n", uint32_t(f->id), seq);
    i = kNackRecMax - 1;
  } else {
    ++f->nackRecCount;
  }
  bool due = f->dups < f->nacked / 2;
  f->nackRecs[i] = NackRec{seq, now, due ? 1u : 0u};
  return due ? 1 : 0;
}

void NetContext::RemoveNackRec(FlowQ* f, uint32_t seq) {
  for (int i = 0; i < f->nackRecCount; ++i) {
    if (f->nackRecs[i].seq != seq) continue;
    ++f->nackHistogram[std::min<uint32_t>(f->nackRecs[i].count, 3)];
    std::copy(f->nackRecs + i + 1, f->nackRecs + f->nackRecCount, f->nackRecs + i);
    --f->nackRecCount;
    return;
  }
}

uint32_t NetContext::FlowAverageLatency(const FlowQ* f) {
  uint32_t sum = 0;
  for (const auto& e : f->latencyRing) sum += e;
  return sum / kLatencyRingSize;
}

uint32_t NetContext::PlayerAverageLatency(uint32_t id) {
  FlowQ* f = FindFlowQ(id);
  return f ? FlowAverageLatency(f) : 0;
}

void NetContext::ClearRecvSlot(FlowQ* f, uint32_t seq) {
  if (f) f->recvWindow[seq % kFlowWindow] = 0;
}

void NetContext::ProcessResendQueue() {
  for (int handled = 0; handled < 3; ++handled) {
    uint32_t taken = 0, length = 0, seq = 0;
    {
      MsgListLock lock(sendqueue);
      uint32_t bits = resendUnion;
      for (MsgNode* n = sendqueue.first; n; n = n->next) {
        if (n->mask & bits) {
          taken = n->mask & bits;
          n->mask &= ~taken;
          length = n->length;
          seq = n->key;
          std::memcpy(resendCopy_, n->buffer, length);
          break;
        }
      }
    }
    if (taken == 0) return;
    uint32_t local = session.localId;
    for (auto& slotId : session.playerIds) {
      uint32_t id = slotId;
      if (id == 0 || id == kPlayerGone || id == local) continue;
      FlowQ* f = FindFlowQ(id);
      if (f == nullptr || !(taken & f->resendMask) || seq < f->hehas) continue;
      WriteLe32(resendCopy_ + kFlowAck, f->gotseq);
      f->sendWindow[seq % kFlowWindow] = 2;
      DPlaySend(id, 0, resendCopy_, length);
    }
  }
}

void NetContext::ProcessLatencyQueue() {
  for (;;) {
    MsgNode* due = nullptr;
    {
      MsgListLock lock(latencyqueue);
      MsgNode* h = latencyqueue.first;
      if (h && static_cast<int32_t>(Now() - h->key) >= 0) {
        RemMsgLocked(latencyqueue, h);
        due = h;
      }
    }
    if (due == nullptr) return;
    DPlaySend(due->to, due->mask, due->buffer, due->length);
    ReleaseNode(due);
  }
}

void NetContext::NetFatalExit() {
  if (fatalPosted.load()) return;
  if (GiveUpOnLaggard()) return;
  if (fatalPosted.exchange(true)) return;
  NetDebugPrint("COMM ERROR: NO BUFFERS\n");
  int32_t held = 0;
  for (FlowQ& f : flows) held += ListSize(f.holdlist);
  NetDebugPrint("free %d, copies %d, incoming %d, held %d, delayed %d\n", ListSize(freelist), ListSize(sendqueue),
                ListSize(incomingqueue), held, ListSize(latencyqueue));
  Post(WM_CLOSE, 0);
}

uint32_t NetContext::GetMySendSeq() {
  FlowQ* l = LocalFlow();
  return l ? static_cast<uint32_t>(l->nxtSeq) : 0;
}
