#pragma once
// A Go Text Protocol (version 2) session over the Go engine's command
// interface, the same way in the game's board uses: one exchange record,
// GoEngineCommand and nothing else of the engine.
#include <string>

#include "boardgame/go/gocommand.h"

class GoGtpSession {
 public:
  GoGtpSession();
  ~GoGtpSession();
  GoGtpSession(const GoGtpSession&) = delete;
  GoGtpSession& operator=(const GoGtpSession&) = delete;

  // Handles one input line; returns the full response ("=... \n\n" or
  // "?... \n\n"), or nothing for a line that holds no command.
  std::string Handle(const std::string& line);
  bool quit() const { return quit_; }

 private:
  std::string Execute(const std::string& command, const std::string& args, bool* ok);
  void NewGame();
  std::string Board() const;
  // Stones of each colour on the display cells.
  void CountStones(int counts[3]) const;

  GoGameBoard board_{};
  int size_ = 19;
  int captured_[3] = {0, 0, 0};  // by colour code: stones of that colour taken
  int toMove_ = 1;
  bool quit_ = false;
};
