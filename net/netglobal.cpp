/*
 * Connects the network context to the game: clock, window messages, message handlers and traffic
 * notes go in as hooks, and free functions pass the main loop's calls on. The first call of any of
 * them builds the context.
 */
#include "net/netglobal.h"

#include "net/comm.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "shell/memory.h"

namespace {

class SystemTicks : public plat::TickSource {
 public:
  uint32_t Now() override { return plat::TickCount(); }
};

void PostToWindow(void*, uint32_t message, uintptr_t wParam) { plat::PostAppMessage(message, wParam); }
void GameMsg(void*, uint8_t* message, uint32_t length, uint32_t from, uint32_t to) {
  ReceiveGameMsg(message, length, from, to);
}
void SystemMsg(void*, uint8_t* message, uint32_t length, uint32_t to) { ReceiveSystemMsg(message, length, to); }
void Sent(void*, uint32_t to, uint32_t size, int ok) { CommNoteSend(to, size, ok); }
void Received(void*, uint32_t from, uint32_t size, int flowPacket) { CommNoteReceive(from, size, flowPacket); }

}  // namespace

NetContext& Net() {
  // Outlives the context, which is given its address.
  static SystemTicks ticks;
  // The lambda runs once even if two threads arrive together. Nothing it calls may call Net()
  // again, since re-entering a static's initialisation is undefined.
  static NetContext& net = [] () -> NetContext& {
    // Set first so that messages from the context's construction reach the game's printer.
    NetDebugPrint = DebugPrint;
    NetHooks hooks;
    hooks.clock = &ticks;
    hooks.post = PostToWindow;
    hooks.gameMsg = GameMsg;
    hooks.systemMsg = SystemMsg;
    hooks.sent = Sent;
    hooks.received = Received;
    static NetContext context(hooks);
    context.FlowInit();
    return context;
  }();
  return net;
}

void ProcessIncomingMsgs() { Net().ProcessIncomingMsgs(); }
void ProcessResendQueue() { Net().ProcessResendQueue(); }
void ProcessLatencyQueue() { Net().ProcessLatencyQueue(); }
void NetFatalExit() { Net().NetFatalExit(); }
int DestroyFlow(int32_t dpId) { return Net().DestroyFlow(static_cast<uint32_t>(dpId)); }
