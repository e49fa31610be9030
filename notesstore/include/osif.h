// The object-store interface of Pimlark: the operation table handed out by
// OSIF_LoadInterface, store identifiers, result codes and the fixed-layout
// records (object header, contact, calendar item, message, anchor and
// change-log entry) exactly as they cross the interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windef.h"

typedef uint8_t UINT8;
typedef uint32_t UINT32;
typedef UINT32* PUINT32;

typedef UINT32 tOSIF_STOREID;
#define OSIF_STORE_PB 0u
#define OSIF_STORE_CAL 1u
#define OSIF_STORE_NOTE 2u
#define OSIF_STORE_MSG_IN 3u
#define OSIF_STORE_MSG_SENT 4u
#define OSIF_STORE_MSG_OUT 5u

#define OSIF_OBJ_CONTACT 1u
#define OSIF_OBJ_CALENDAR 2u
#define OSIF_OBJ_MESSAGE 4u

// Entry kinds of a calendar record.
#define OSIF_CAL_EVENT 1
#define OSIF_CAL_TODO 2

// Result codes.
#define OSIF_OK 0u
#define OSIF_ERR_FILE 1u
#define OSIF_ERR_NO_MORE 4u
#define OSIF_ERR_END_OF_LOG 5u
#define OSIF_ERR_NOT_FOUND 6u
#define OSIF_ERR_LOG_OPEN 7u
#define OSIF_ERR_NO_LOG 12u
#define OSIF_ERR_LOG_GAP 13u
#define OSIF_ERR_NOTES 14u
#define OSIF_ERR_NOT_OPEN 15u
#define OSIF_ERR_UNSUPPORTED 16u
#define OSIF_ERR_BAD_LOG_LINE 19u

#define OSIF_ID_SIZE 256
#define OSIF_SESSION_TEXT_SIZE 25

typedef char tOSIF_ObjectId[OSIF_ID_SIZE];
typedef char* tpOSIF_ObjectId;

#pragma pack(push, 1)

// The header every object record starts with.
typedef struct tOSIF_Object {
  UINT32 kind;
  char id[OSIF_ID_SIZE];
  char version[10];
} tOSIF_Object, *tpOSIF_Object;

// A contact: vCard 2.1 property values.
typedef struct tOSIF_Contact {
  UINT32 kind;
  char id[OSIF_ID_SIZE];
  char version[10];
  char n[100];
  char unused370[128];
  char fn[128];
  char unused626[306];
  char bday[11];
  char unused943[128];
  struct {
    char value[255];
    char type[128];
  } adr[6];
  char org[512];
  char unused3881[128];
  char title[128];
  char unused4137[306];
  struct {
    char value[50];
    char type[128];
  } tel[12];
  char url[512];
  char unused7091[768];
  struct {
    char value[30];
    char type[128];
  } email[12];
  char unused9755[158];
  char note[20480];
  char noteParam[128];
} tOSIF_Contact;

// A calendar entry or to-do: vCalendar 1.0 property values.
typedef struct tOSIF_Calendar {
  UINT32 kind;
  char id[OSIF_ID_SIZE];
  char version[10];
  UINT8 entryKind;
  char categories[150];
  char unused421[128];
  char completed[20];
  char unused569[128];
  char description[20480];
  char descriptionParam[128];
  char due[20];
  char unused21325[128];
  char dtend[20];
  char unused21473[128];
  char priority[5];
  char unused21606[128];
  char dtstart[20];
  char unused21754[128];
  char status[20];
  char unused21902[128];
  char summary[512];
  char unused22542[276];
  char location[150];
  char unused22968[128];
} tOSIF_Calendar;

// A message: vMessage 1.1 values.  The body is a malloc'ed text the
// caller frees with free(); on a 64-bit host its pointer takes four of the
// unused bytes that follow it.
typedef struct tOSIF_Message {
  UINT32 kind;
  char id[OSIF_ID_SIZE];
  char version[10];
  char status[7];
  char messageType[5];
  char folder[50];
  char originators1[512];
  char originators2[512];
  char recipients1[1024];
  char recipients2[1024];
  char unused3404[60];
  char date[100];
  char sender[512];
  char to[1024];
  char cc[1024];
  char unused6124[100];
  char subject[256];
  char unused6480[178];
  char* body;
  char unused6662[267 - sizeof(char*)];
} tOSIF_Message;

typedef struct tOSIF_Anchor {
  UINT32 number;
  char timestamp[17];
} tOSIF_Anchor, *tpOSIF_Anchor;

typedef struct tOSIF_ClEntry {
  char kind;
  UINT32 number;
  char timestamp[17];
  char id[OSIF_ID_SIZE];
} tOSIF_ClEntry, *tpOSIF_ClEntry;

#pragma pack(pop)

static_assert(sizeof(tOSIF_Object) == 270);
static_assert(sizeof(tOSIF_Contact) == 30521);
static_assert(offsetof(tOSIF_Contact, n) == 270 && offsetof(tOSIF_Contact, fn) == 498);
static_assert(offsetof(tOSIF_Contact, bday) == 932 && offsetof(tOSIF_Contact, adr) == 1071);
static_assert(offsetof(tOSIF_Contact, adr[0].type) == 1326 && offsetof(tOSIF_Contact, adr[1]) == 1454);
static_assert(offsetof(tOSIF_Contact, org) == 3369 && offsetof(tOSIF_Contact, title) == 4009);
static_assert(offsetof(tOSIF_Contact, tel) == 4443 && offsetof(tOSIF_Contact, tel[0].type) == 4493);
static_assert(offsetof(tOSIF_Contact, url) == 6579 && offsetof(tOSIF_Contact, email) == 7859);
static_assert(offsetof(tOSIF_Contact, email[0].type) == 7889 && offsetof(tOSIF_Contact, note) == 9913);
static_assert(offsetof(tOSIF_Contact, noteParam) == 30393);
static_assert(sizeof(tOSIF_Calendar) == 23096);
static_assert(offsetof(tOSIF_Calendar, entryKind) == 270 && offsetof(tOSIF_Calendar, categories) == 271);
static_assert(offsetof(tOSIF_Calendar, completed) == 549 && offsetof(tOSIF_Calendar, description) == 697);
static_assert(offsetof(tOSIF_Calendar, descriptionParam) == 21177 && offsetof(tOSIF_Calendar, due) == 21305);
static_assert(offsetof(tOSIF_Calendar, dtend) == 21453 && offsetof(tOSIF_Calendar, priority) == 21601);
static_assert(offsetof(tOSIF_Calendar, dtstart) == 21734 && offsetof(tOSIF_Calendar, status) == 21882);
static_assert(offsetof(tOSIF_Calendar, summary) == 22030 && offsetof(tOSIF_Calendar, location) == 22818);
static_assert(sizeof(tOSIF_Message) == 6925);
static_assert(offsetof(tOSIF_Message, status) == 270 && offsetof(tOSIF_Message, messageType) == 277);
static_assert(offsetof(tOSIF_Message, folder) == 282 && offsetof(tOSIF_Message, originators1) == 332);
static_assert(offsetof(tOSIF_Message, originators2) == 844 && offsetof(tOSIF_Message, recipients1) == 1356);
static_assert(offsetof(tOSIF_Message, recipients2) == 2380 && offsetof(tOSIF_Message, date) == 3464);
static_assert(offsetof(tOSIF_Message, sender) == 3564 && offsetof(tOSIF_Message, to) == 4076);
static_assert(offsetof(tOSIF_Message, cc) == 5100 && offsetof(tOSIF_Message, subject) == 6224);
static_assert(offsetof(tOSIF_Message, body) == 6658);
static_assert(sizeof(void*) == 4 ? offsetof(tOSIF_Message, unused6662) == 6662
                                 : offsetof(tOSIF_Message, unused6662) == 6666);
static_assert(sizeof(tOSIF_Anchor) == 21 && offsetof(tOSIF_Anchor, timestamp) == 4);
static_assert(sizeof(tOSIF_ClEntry) == 278 && offsetof(tOSIF_ClEntry, number) == 1);
static_assert(offsetof(tOSIF_ClEntry, timestamp) == 5 && offsetof(tOSIF_ClEntry, id) == 22);

extern "C" {

// The operation table, in slot order.
typedef struct tOSIF_Interface {
  UINT32 (*NOTES_Open)(UINT32 mode);
  UINT32 (*NOTES_Close)(void);
  UINT8 (*NOTES_IsStoreSupported)(tOSIF_STOREID store);
  UINT8 (*NOTES_IsAvailable)(void);
  UINT32 (*NOTES_GetSessionText)(char* buffer);
  UINT32 (*NOTES_GetObjectCount)(tOSIF_STOREID store, PUINT32 count);
  UINT32 (*NOTES_GetFirstId)(tOSIF_STOREID store, tpOSIF_ObjectId id);
  UINT32 (*NOTES_GetNextId)(tOSIF_STOREID store, tpOSIF_ObjectId id);
  UINT32 (*NOTES_GetFirstObject)(tOSIF_STOREID store, tpOSIF_Object object);
  UINT32 (*NOTES_GetNextObject)(tOSIF_STOREID store, tpOSIF_Object object);
  UINT32 (*NOTES_GetObjectById)(tOSIF_STOREID store, tpOSIF_ObjectId id, tpOSIF_Object object);
  UINT32 (*NOTES_DeleteObject)(tOSIF_STOREID store, tpOSIF_ObjectId id, tpOSIF_Anchor anchor);
  UINT32 (*NOTES_ModifyObject)(tOSIF_STOREID store, tpOSIF_ObjectId id, tpOSIF_Object object, tpOSIF_Anchor anchor);
  UINT32 (*NOTES_AddObject)(tOSIF_STOREID store, tpOSIF_Object object, tpOSIF_ObjectId id, tpOSIF_Anchor anchor);
  UINT8 (*NOTES_FindObject)(tOSIF_STOREID store, tpOSIF_Object object, tpOSIF_ObjectId id);
  UINT32 (*notes_UpdateChangeLog)(tOSIF_STOREID store, const WCHAR* folder);
  UINT32 (*NOTES_CloseChangeLog)(tOSIF_STOREID store);
  UINT32 (*NOTES_GetAnchor)(tOSIF_STOREID store, tpOSIF_Anchor anchor);
  UINT32 (*NOTES_GetFirstChange)(tOSIF_STOREID store, tpOSIF_Anchor anchor, tpOSIF_ClEntry entry);
  UINT32 (*NOTES_GetNextChange)(tOSIF_STOREID store, tpOSIF_ClEntry entry);
} tOSIF_Interface;

static_assert(sizeof(tOSIF_Interface) == 20 * sizeof(void*));

// The library's only export: fills the 20 slots and returns 0.
UINT32 OSIF_LoadInterface(tOSIF_Interface* table);
typedef UINT32 (*tOSIF_LoadInterface)(tOSIF_Interface* table);

}  // extern "C"
