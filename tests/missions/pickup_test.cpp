// Pick-up and drop events as scripts hear them: the item as subject, its
// class bits, and the carrier (trooper or copter) as second subject.
#include "testkit/messages.h"
#include "pad_fixture.h"
#include "units/copter.h"
#include "units/trooper.h"

namespace {

class PickupTest : public PadWorldTest {
 protected:
  // Counts exact matches, so 1 means the action ran once and 0 that its statement did not fire.
  int Shown(const std::string& text) {
    int n = 0;
    for (const DashMessageRecord& r : DashMessagesShown()) n += r.text == text;
    return n;
  }
};

TEST_F(PickupTest, NamedItemClassAndCarrierClausesHearTroopersAndTheWinch) {
  Item* rex = Trooper(0, 200, 200, 0, 0, "rex");
  Item* gun = Weapon(2, 5, 4, 220, 200);
  Item* chopper = Copter(0, 400, 400);
  Item* box = Trooper(1, 420, 400, 0, 0, "box");
  ASSERT_TRUE(rex && gun && chopper && box);
  SetItemScriptName(gun, "gun");
  SetItemScriptName(chopper, "chopper");
  // The word after BY is the second subject, the carrier. The last statement shares its item and
  // event with the first and differs just in the carrier, which shows that BY is really tested.
  ASSERT_EQ(Compile("IF pickedup gun THEN showmessage \"gun up\"\n"
                    "IF pickedup weapon BY rex THEN showmessage \"weapon up by rex\"\n"
                    "IF dropped gun BY rex THEN showmessage \"gun down by rex\"\n"
                    "IF pickedup box BY chopper THEN showmessage \"box winched\"\n"
                    "IF dropped box BY chopper THEN showmessage \"box set down\"\n"
                    "IF pickedup gun BY chopper THEN showmessage \"wrong carrier\"\n"),
            1);
  EventSystemStart();
  DashMessagesShown().clear();

  TrooperHostApprovedPickupItem(rex, gun, 1, 5);
  // One pick-up satisfies two statements: gun matches by script name, and weapon matches by class
  // with rex as carrier.
  EXPECT_EQ(Shown("gun up"), 1);
  EXPECT_EQ(Shown("weapon up by rex"), 1);
  EXPECT_EQ(Shown("wrong carrier"), 0);
  // Asserted because the drop below empties slot 1, the slot named in the pick-up call, and means
  // nothing unless the gun is there.
  ASSERT_EQ(AsTrooper(rex)->unit.SlotUids[1], gun->Uid);
  TrooperDropItem(rex, 1, PackPoint(260, 200));
  EXPECT_EQ(Shown("gun down by rex"), 1);

  struct Copter* c = AsCopter(chopper);
  CopterWinchGrab(c, box);
  EXPECT_EQ(Shown("box winched"), 1);
  WinchReleaseItem(c, box, PackPoint(500, 500), 0);
  EXPECT_EQ(Shown("box set down"), 1);
}

}  // namespace
