#pragma once
// The texts and colours given to DashMessage since the last clear, oldest
// first: what the console was asked to show, console or not. Every program
// linked with the test kit has the product's DashMessage calls routed through
// the kit's recorder at link time (the product holds no hook); each call goes
// on to the real DashMessage. testkit::ResetGame clears the record.
#include <string>
#include <vector>

struct DashMessageRecord {
  std::string text;
  int colour;
};
std::vector<DashMessageRecord>& DashMessagesShown();
