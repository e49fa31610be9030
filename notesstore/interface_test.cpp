// The operation table and the checks every operation makes before it
// talks to Notes.
#include <cstring>

#include "notes_fixture.h"

namespace osif::testing {
namespace {

TEST(OperationTable, FillsAllTwentySlotsWhateverTheTableHeld) {
  tOSIF_Interface table;
  std::memset(&table, 0xA5, sizeof table);
  EXPECT_EQ(OSIF_LoadInterface(&table), 0u);
  void* const expected[] = {
      reinterpret_cast<void*>(NOTES_Open),           reinterpret_cast<void*>(NOTES_Close),
      reinterpret_cast<void*>(NOTES_IsStoreSupported), reinterpret_cast<void*>(NOTES_IsAvailable),
      reinterpret_cast<void*>(NOTES_GetSessionText), reinterpret_cast<void*>(NOTES_GetObjectCount),
      reinterpret_cast<void*>(NOTES_GetFirstId),     reinterpret_cast<void*>(NOTES_GetNextId),
      reinterpret_cast<void*>(NOTES_GetFirstObject), reinterpret_cast<void*>(NOTES_GetNextObject),
      reinterpret_cast<void*>(NOTES_GetObjectById),  reinterpret_cast<void*>(NOTES_DeleteObject),
      reinterpret_cast<void*>(NOTES_ModifyObject),   reinterpret_cast<void*>(NOTES_AddObject),
      reinterpret_cast<void*>(NOTES_FindObject),     reinterpret_cast<void*>(notes_UpdateChangeLog),
      reinterpret_cast<void*>(NOTES_CloseChangeLog), reinterpret_cast<void*>(NOTES_GetAnchor),
      reinterpret_cast<void*>(NOTES_GetFirstChange), reinterpret_cast<void*>(NOTES_GetNextChange)};
  void* slots[20];
  std::memcpy(slots, &table, sizeof slots);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(slots[i], expected[i]) << "slot " << i;
}

TEST(OperationTable, ServedStores) {
  const UINT8 expected[] = {1, 1, 0, 1, 1, 1, 0, 0};
  for (tOSIF_STOREID store = 0; store < 8; ++store) EXPECT_EQ(NOTES_IsStoreSupported(store), expected[store]);
}

class BeforeOpen : public NotesTest {};

TEST_F(BeforeOpen, EverySlotAnswersNotOpen) {
  auto contact = Zeroed<tOSIF_Contact>();
  tOSIF_ObjectId id = "untouched";
  tOSIF_Anchor anchor{};
  tOSIF_ClEntry entry{};
  UINT32 count = 77;
  char text[OSIF_SESSION_TEXT_SIZE] = "x";
  EXPECT_EQ(NOTES_GetSessionText(text), 15u);
  EXPECT_EQ(NOTES_GetObjectCount(0, &count), 15u);
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(NOTES_GetFirstId(0, id), 15u);
  EXPECT_EQ(NOTES_GetNextId(0, id), 15u);
  EXPECT_STREQ(id, "untouched");
  EXPECT_EQ(NOTES_GetFirstObject(0, contact.object()), 15u);
  EXPECT_EQ(NOTES_GetNextObject(0, contact.object()), 15u);
  EXPECT_EQ(NOTES_GetObjectById(0, id, contact.object()), 15u);
  EXPECT_EQ(NOTES_DeleteObject(0, id, &anchor), 15u);
  EXPECT_EQ(NOTES_ModifyObject(0, id, contact.object(), &anchor), 15u);
  EXPECT_EQ(NOTES_AddObject(0, contact.object(), id, &anchor), 15u);
  EXPECT_EQ(NOTES_FindObject(0, contact.object(), id), 0);
  EXPECT_EQ(notes_UpdateChangeLog(0, Folder().c_str()), 15u);
  EXPECT_EQ(NOTES_CloseChangeLog(0), 15u);
  EXPECT_EQ(NOTES_GetAnchor(0, &anchor), 15u);
  EXPECT_EQ(NOTES_GetFirstChange(0, &anchor, &entry), 15u);
  EXPECT_EQ(NOTES_GetNextChange(0, &entry), 15u);
  // Stores that are not served are refused first by the change-log slots.
  for (tOSIF_STOREID store : {2u, 6u}) {
    EXPECT_EQ(NOTES_CloseChangeLog(store), 16u);
    EXPECT_EQ(NOTES_GetAnchor(store, &anchor), 16u);
    EXPECT_EQ(NOTES_GetFirstChange(store, &anchor, &entry), 16u);
    EXPECT_EQ(NOTES_GetNextChange(store, &entry), 16u);
  }
}

TEST_F(BeforeOpen, OpenWithNotesMissingReturnsZeroAndLeavesNoSession) {
  notesemu::UnregisterNotesServer();
  EXPECT_EQ(NOTES_IsAvailable(), 0);
  EXPECT_EQ(NOTES_Open(0), 0u);
  UINT32 count = 0;
  EXPECT_EQ(NOTES_GetObjectCount(0, &count), 15u);
  EXPECT_TRUE(Logged("OSIF:  NOTES_Open failed to open Notes COM connection: Invalid class string")) << Lines()[0];
  notesemu::RegisterNotesServer();
  EXPECT_EQ(NOTES_IsAvailable(), 1);
  EXPECT_EQ(notesemu::LiveObjects(), 0);  // the trial session was released at once
  EXPECT_EQ(NOTES_GetObjectCount(0, &count), 15u);
}

}  // namespace
}  // namespace osif::testing
