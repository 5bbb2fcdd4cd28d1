#pragma once
#include "testkit/resets.h"
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/platform.h"
#include "shell/defparse.h"
#include "shell/fileio.h"
#include "shell/gameinfo.h"
#include "testkit/datadir.h"
#include "testkit/deffiles.h"
#include "units/VehParse.h"
#include "units/unitdefs.h"

// A scratch data root and empty definition tables.
class DefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Init(plat::Backend::Test);
    plat::MsgBoxReset();
    FileioReset();
    UnitDefsReset();
    VehParseReset();
    GameInfo = GameInfoRecord{};
    plat::SetCurrentDir(root.Path());
    InitBasePath();
  }
  void TearDown() override {
    UnitDefsReset();
    VehParseReset();
    FileioReset();
  }
  // Parses the text as a definition file of the root; 1 when it was read whole.
  int Parse(const std::string& text) {
    root.PutText("test.aai", text);
    ChangeToDataDir("");
    return DefParseInfoFile("test.aai");
  }
  int Parse(const testkit::DefFile& file) { return Parse(file.text); }

  testkit::ScratchDataDir root;
};
