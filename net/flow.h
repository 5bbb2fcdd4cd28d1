#pragma once
// The flow layer: a reliable, ordered stream of flow packets per pair of
// players over unguaranteed sends, the pool of message buffers it lives in,
// and the receive thread that feeds it. All of it is one NetContext, so
// several machines can run in one process; the game has one (net/netglobal).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "net/msgbuf.h"
#include "platform/netsession.h"

// Game message types the flow layer handles itself.
constexpr int32_t kGameMsgFlow = 11;
constexpr int32_t kGameMsgNack = 12;
constexpr int32_t kGameMsgLatency = 14;

// Session system message: the connection is gone.
constexpr uint32_t DPSYS_SESSIONLOST = 0x31;

// Results of SendGameMsg besides 1 (sent) and 0 (not sent).
constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t DPERR_NOCONNECTION = static_cast<int32_t>(0x88770100u);
constexpr int32_t DPERR_SENDTOOBIG = static_cast<int32_t>(0x88770101u);

// Window messages to the main thread.
constexpr uint32_t NetIncoming = 0x464;
constexpr uint32_t NetNoBuffers = 0x46B;

// Wire layouts (after the in-memory size word).
struct FlowPacketHeader {
  int32_t type;  // 11
  uint32_t seq;  // the sender's sequence number, from 1
  uint32_t ack;  // highest seq the sender has from the addressee in order
};
static_assert(offsetof(FlowPacketHeader, type) == 0);
static_assert(offsetof(FlowPacketHeader, seq) == 4);
static_assert(offsetof(FlowPacketHeader, ack) == 8);
static_assert(sizeof(FlowPacketHeader) == 12);

struct NackMsg {
  int32_t type;    // 12
  uint32_t first;  // first missing seq
  uint32_t last;   // last missing seq, inclusive
};
static_assert(offsetof(NackMsg, type) == 0);
static_assert(offsetof(NackMsg, first) == 4);
static_assert(offsetof(NackMsg, last) == 8);
static_assert(sizeof(NackMsg) == 12);

// In-memory offsets: the 32-bit size word comes first.
constexpr uint32_t kMsgType = 4;
constexpr uint32_t kFlowSeq = 8;
constexpr uint32_t kFlowAck = 12;
constexpr uint32_t kFlowHeaderBytes = 16;  // size word + FlowPacketHeader

constexpr int kFlowSlots = 6;
constexpr int kNackRecMax = 60;
constexpr int kLatencyRingSize = 32;
constexpr int kFlowWindow = 120;
constexpr uint32_t kPlayerGone = 0xFFFFFFFFu;
// Packets held ahead of sequence per flow; beyond it they are dropped and
// asked for again later, so one peer cannot take the whole pool.
constexpr int32_t kHoldListMax = 64;
// Received nodes one player may hold at once, queued for the main thread or
// held ahead of sequence; senders without a flow share one such part. What a
// sender sends beyond it is dropped, so no single peer can empty the pool,
// whose rest stays for the copies of the local stream.
constexpr int32_t kPeerShare = 80;  // room for the in-order ones above a full hold list
constexpr int32_t kStrangerShare = 32;
// Copies are kept until acknowledged, however long a player lags, while the
// pool lasts. When it runs out and the player owing the oldest copy owes at
// least this many, he is what fills it: he is given up on (his copies go)
// and reported as a player who left. With the received nodes bounded by the
// shares above, a pool can only run out that way.
constexpr int32_t kLaggardCopies = kPeerShare;

struct NackRec {
  uint32_t seq = 0;
  uint32_t time = 0;   // of the last NACK
  uint32_t count = 0;  // NACKs sent
};

// One per player, the local one included. Written without a lock: the
// receive thread owns the receive side, the main thread the send side.
struct FlowQ {
  Shared<uint32_t> id;
  Shared<uint32_t> gotseq;
  Shared<uint32_t> maxSeq;
  Shared<uint32_t> hehas;
  Shared<uint32_t> lastAckSent;
  Shared<uint32_t> playerMask;
  Shared<uint32_t> resendMask;
  Shared<uint32_t> lastSendTime;
  Shared<uint32_t> packetsIn, bytesIn, packetsOut, bytesOut;
  Shared<uint32_t> acked;
  Shared<uint32_t> nacked;
  Shared<uint32_t> resent;
  Shared<uint32_t> dups;
  Shared<uint32_t> latencyMin, latencyMax, latencySum;
  Shared<uint32_t> gapMin, gapMax, gapSum;
  Shared<uint32_t> created;
  Shared<uint32_t> lastInOrder, lastArrival;
  MsgList holdlist;
  Shared<uint32_t> active;
  Shared<uint32_t> nxtSeq;
  // Given up on for lagging: no copies are kept for him until he is gone.
  Shared<uint32_t> givenUp;
  // Test emulation settings: never set (peers' settings are ignored).
  Shared<uint32_t> lossMode, lossPercent, latency, jitter;
  int32_t nackRecCount = 0;  // receive thread only
  NackRec nackRecs[kNackRecMax];
  uint32_t nackHistogram[4] = {};
  uint32_t latencyRingIndex = 0;
  Shared<uint32_t> latencyRing[kLatencyRingSize];
  Shared<uint8_t> sendWindow[kFlowWindow];  // 1 sent, 2 resent, 0 acknowledged
  Shared<uint8_t> recvWindow[kFlowWindow];  // 1 in order, 2 NACKed, 0 consumed
};

// What the flow layer needs of the machine around it.
struct NetHooks {
  plat::TickSource* clock = nullptr;
  void* user = nullptr;
  // Posts a window message to the main thread.
  void (*post)(void* user, uint32_t message, uintptr_t wParam) = nullptr;
  // The game-message dispatcher: the whole in-memory message.
  void (*gameMsg)(void* user, uint8_t* message, uint32_t length, uint32_t from, uint32_t to) = nullptr;
  // The system-message dispatcher: the message without its size word.
  void (*systemMsg)(void* user, uint8_t* message, uint32_t length, uint32_t to) = nullptr;
  // Traffic accounting of the session: every send handed to the provider
  // (ok when taken) and every message read from it (receive thread).
  void (*sent)(void* user, uint32_t to, uint32_t size, int ok) = nullptr;
  void (*received)(void* user, uint32_t from, uint32_t size, int flowPacket) = nullptr;
};

// The session object's words that the flow layer reads and sets.
struct NetSessionState {
  Shared<int> connected;
  Shared<int> sessionLost;
  Shared<int> host;
  Shared<uint32_t> localId;
  Shared<uint32_t> playerIds[4];  // by slot; 0 empty, kPlayerGone gone
};

class NetContext {
 public:
  explicit NetContext(const NetHooks& hooks);
  ~NetContext();
  NetContext(const NetContext&) = delete;
  NetContext& operator=(const NetContext&) = delete;

  // Buffers, lists and the receive thread. Without a thread, DrainReceived
  // does the thread's work when called.
  int FlowInit(bool startThread = true);
  void FlowShutdown();
  void ProcessIncomingMsgs();
  // One wake of the receive thread: true when something was received.
  bool DrainReceived();
  // The session's endpoint of the local player; null detaches.
  void SetTransport(plat::NetEndpoint* transport);
  // Gives back every node waiting for the main thread.
  void DiscardIncoming();
  // Received nodes the player's share holds now, and how many of his
  // messages were dropped for lack of share.
  int32_t SharedNodes(uint32_t id);
  uint32_t droppedOverShare() const { return dropped_.load(std::memory_order_relaxed); }

  // Flows.
  int InitFlowQ(int slot);
  int CreateFlowQ(uint32_t id);
  FlowQ* FindFlowQ(uint32_t id);
  int DestroyFlow(uint32_t id);
  uint32_t GetPlayerMask(uint32_t id);
  uint32_t GetReSendMask(uint32_t id);
  int32_t SendGameMsg(uint8_t* message, uint32_t to, uint32_t flags);
  int FlowReceive(MsgNode* node);
  int AddNackRec(FlowQ* flow, uint32_t seq);
  void RemoveNackRec(FlowQ* flow, uint32_t seq);
  uint32_t FlowAverageLatency(const FlowQ* flow);
  uint32_t PlayerAverageLatency(uint32_t id);
  void ClearRecvSlot(FlowQ* flow, uint32_t seq);
  void ProcessResendQueue();
  void ProcessLatencyQueue();
  // Out of buffers: gives up on a player whose copies fill the pool (see
  // GiveUpOnLaggard), else posts WM_CLOSE once.
  void NetFatalExit();
  uint32_t GetMySendSeq();
  // When the player owing the oldest copy owes at least kLaggardCopies:
  // frees every copy kept for him, keeps none from now on and posts his
  // leave (0x46C) once. 1 when it gave up on someone. Either thread.
  int GiveUpOnLaggard();
  // Stamps a flow packet with the local sequence number, sends it to every
  // other player that has a flow and counts the number on; what the army
  // packet flush does once the local flow is active. 0 when it is not.
  int FlowBroadcast(uint8_t* message);

  // The session's send and receive, without its traffic statistics.
  int DPlaySend(uint32_t to, uint32_t flags, const uint8_t* message, uint32_t size);
  int DPlayReceive(uint32_t* from, uint32_t* to, uint8_t* buffer, uint32_t* length);
  // An unguaranteed send that asks for no answer: it is left out of the
  // session's traffic accounting, so it never makes a player look silent.
  int SendUnanswered(uint32_t to, const uint8_t* message, uint32_t size);

  FlowQ* LocalFlow() { return FindFlowQ(session.localId); }
  uint32_t Now() { return hooks_.clock ? hooks_.clock->Now() : 0; }

  NetSessionState session;
  MsgList freelist, sendqueue, incomingqueue, latencyqueue;
  FlowQ flows[kFlowSlots];
  Shared<uint32_t> presentMask, resendUnion;
  // Set once WM_CLOSE went out for lack of buffers; the session clears it
  // when the connection is released.
  std::atomic<bool> fatalPosted{false};

 private:
  void PacketThread();
  void Post(uint32_t message, uintptr_t wParam);
  void ReleaseNode(MsgNode* node);
  int ShareIndex(uint32_t from);
  void ReceiveNack(MsgNode* node, uint32_t from);
  int ReceiveFlowPacket(MsgNode* node, FlowQ* f, FlowQ* l);
  void ProcessAck(FlowQ* f, FlowQ* l, uint32_t ack);
  void ClearPlayerBit(uint32_t firstSeq, uint32_t lastSeq, uint32_t bits);
  void NackGap(FlowQ* f, uint32_t first, uint32_t end);
  void SendNack(FlowQ* f, uint32_t first, uint32_t last);
  void PurgeStaleHeads(FlowQ* f);

  NetHooks hooks_;
  std::atomic<plat::NetEndpoint*> transport_{nullptr};
  std::mutex transportMutex_;
  plat::WakeEvents events_;  // 0 exit, 1 receive
  std::thread thread_;
  bool initialised_ = false;
  std::atomic<int32_t> shares_[kFlowSlots + 1] = {};  // by flow slot, then strangers
  std::atomic<uint32_t> dropped_{0};
  MsgNode nodes_[kMsgNodeCount];
  uint8_t buffers_[kMsgNodeCount][kMsgBufferSize] = {};
  uint8_t nackScratch_[4 + sizeof(NackMsg)] = {};  // receive thread
  uint8_t nackCopy_[kMsgBufferSize] = {};          // receive thread
  uint8_t resendCopy_[kMsgBufferSize] = {};        // main thread
  uint8_t drainScratch_[kMsgBufferSize] = {};      // receive thread
};
