// fuzz-seeds FOLDER: writes the seed inputs of the fuzz targets into
// FOLDER/<target>/, made by the suite's own encoders, so that each target
// starts from well-formed input of its format.  The seeds in the tree are
// its output; run it again when a format changes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <kestrin_emu/ppp_peer.h>

#include "dfu_suffix.h"
#include "nemora_link.h"
#include "obex.h"
#include "sdp_client.h"
#include "sdp_element.h"
#include "sdp_pdu.h"
#include "sdp_record.h"
#include "sdp_server.h"
#include "vobject_text.h"

using namespace btworld;
namespace fs = std::filesystem;

namespace {

fs::path g_root;

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path dir = g_root / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void Write(const std::string& target, const std::string& name, const std::string& text) {
  Write(target, name, Bytes(text.begin(), text.end()));
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) PutBytes(out, p);
  return out;
}

sdp::SdpServer Server() {
  sdp::SdpServer s;
  s.Add(sdp::ObexObjectPushRecord(0x1001, 9));
  s.Add(sdp::HidRecord(0x0011, 0x0013, "Keyboard and mouse"));
  return s;
}

void SdpSeeds() {
  const auto hid = sdp::HidRecord(0x0011, 0x0013, "Keyboard and mouse");
  Write("sdp_element", "hid_record", sdp::Encode(hid.AsAttributeList({{0x0000, 0xFFFF}})));
  Write("sdp_element", "leaves",
        Cat({sdp::Encode(sdp::Uint64(0x0102030405060708)), sdp::Encode(sdp::Sint16(-2)),
             sdp::Encode(sdp::Uuid32(0x00011124)), sdp::Encode(sdp::Url("http://x/")), sdp::Encode(sdp::Bool(true)),
             sdp::Encode(sdp::Nil())}));
  Write("sdp_element", "alternative", sdp::Encode(sdp::Alt({sdp::Seq({sdp::Uuid16(0x0100)}), sdp::Text("name")})));

  // Requests, each after the MTU byte.
  Bytes search;
  PutBytes(search, sdp::Encode(sdp::Seq({sdp::Uuid16(sdp::kUuidHid)})));
  PutBe16(search, 8);
  search.push_back(0);
  Bytes attribute;
  PutBe32(attribute, 0x00010001);
  PutBe16(attribute, 0x0040);
  PutBytes(attribute, sdp::Encode(sdp::Seq({sdp::Uint32(0x0000FFFF)})));
  attribute.push_back(0);
  sdp::SdpQuery query({BaseUuid(sdp::kUuidHid)}, 0x0100);
  const Bytes ssa = query.FirstRequest();
  Write("sdp_server", "search", Cat({{40}, sdp::EncodePdu({sdp::kServiceSearchRequest, 1, search})}));
  Write("sdp_server", "attribute", Cat({{24}, sdp::EncodePdu({sdp::kServiceAttributeRequest, 2, attribute})}));
  Write("sdp_server", "search_attribute", Cat({{200}, ssa}));

  // A whole answer in pieces, as a small MTU makes the server send it.
  const auto server = Server();
  for (const uint16_t mtu : {uint16_t{48}, uint16_t{672}}) {
    sdp::SdpQuery q({BaseUuid(sdp::kUuidHid)}, 0x0100);
    Bytes request = q.FirstRequest();
    Bytes input;
    for (int round = 0; round < 8; ++round) {
      const Bytes response = server.Handle(request, mtu);
      PutBe16(input, static_cast<uint16_t>(response.size()));
      PutBytes(input, response);
      auto outcome = q.OnResponse(response);
      auto* next = std::get_if<sdp::SdpQuery::Continue>(&outcome);
      if (!next) break;
      request = next->request;
    }
    Write("sdp_client", "answer_mtu" + std::to_string(mtu), input);
  }
  Bytes error;
  const Bytes e = sdp::SdpServer::Error(1, sdp::kErrInvalidSyntax);
  PutBe16(error, static_cast<uint16_t>(e.size()));
  PutBytes(error, e);
  Write("sdp_client", "error", error);

  // Discovered attributes: id, one-byte length, value.
  Bytes attrs;
  for (const auto& [id, value] : hid.attributes) {
    if (value.size() > 255) continue;
    PutBe16(attrs, id);
    attrs.push_back(static_cast<uint8_t>(value.size()));
    PutBytes(attrs, value);
  }
  Write("sdp_discovery_rec", "hid_record", attrs);
  Write("hid_attributes", "hid_record", attrs);
  Bytes opp;
  for (const auto& [id, value] : sdp::ObexObjectPushRecord(0x1001, 9).attributes) {
    PutBe16(opp, id);
    opp.push_back(static_cast<uint8_t>(value.size()));
    PutBytes(opp, value);
  }
  Write("sdp_discovery_rec", "object_push", opp);
}

void ObexSeeds() {
  obex::Packet connect{obex::kConnect | obex::kFinal};
  connect.maxPacket = 0x2000;
  connect.AddBytes(obex::kHeaderTarget, obex::kFolderBrowsingUuid);
  Write("obex", "connect", obex::Encode(connect, true));
  obex::Packet put{obex::kPut | obex::kFinal};
  put.AddU32(obex::kHeaderConnectionId, 1);
  put.AddText(obex::kHeaderName, u"card.vcf");
  put.AddU32(obex::kHeaderLength, 5);
  put.AddBytes(obex::kHeaderType, Bytes{'t', 'e', 'x', 't', '/', 'x', '-', 'v', 'c', 'a', 'r', 'd', 0});
  put.AddBytes(obex::kHeaderEndOfBody, Bytes{'h', 'e', 'l', 'l', 'o'});
  Write("obex", "put", obex::Encode(put));
  obex::Packet setpath{obex::kSetPath};
  setpath.setPathFlags = obex::kSetPathDontCreate;
  setpath.AddText(obex::kHeaderName, u"Pictures");
  Write("obex", "setpath", obex::Encode(setpath));
  Write("obex", "success", obex::Encode(obex::Packet{obex::kSuccess}));
}

// Records of the link target: kind (0 from the peer, 1 from the stack),
// two-byte length, bytes.
void PutRecord(Bytes& out, uint8_t kind, const Bytes& bytes) {
  out.push_back(kind);
  PutBe16(out, static_cast<uint16_t>(bytes.size()));
  PutBytes(out, bytes);
}

void LanSeeds() {
  using kestrin_emu::CpOption;
  using kestrin_emu::CpPacket;
  using kestrin_emu::PppFrame;
  const Bytes mru = CpOption(nemora::LCP_OPT_MRU, Bytes{0x05, 0xDC});
  const Bytes accm = CpOption(nemora::LCP_OPT_ACCM, Bytes{0, 0, 0, 0});
  const Bytes magic = CpOption(5, Bytes{0x12, 0x34, 0x56, 0x78});
  const Bytes noAddress = CpOption(nemora::IPCP_OPT_IP_ADDRESS, Bytes{0, 0, 0, 0});
  const Bytes lcpRequest = CpPacket(nemora::CP_CONFIG_REQUEST, 1, kestrin_emu::Cat({mru, accm, magic}));

  // The deframer: chunks of two-byte length and bytes.
  Bytes frames;
  const Bytes frame = PppFrame(nemora::kProtoLcp, lcpRequest);
  PutBe16(frames, static_cast<uint16_t>(frame.size()));
  PutBytes(frames, frame);
  Write("ppp_deframer", "one_frame", frames);
  Bytes split;
  const Bytes two = kestrin_emu::Cat({frame, PppFrame(nemora::kProtoIpcp, CpPacket(1, 2, noAddress), 0, false)});
  for (size_t at = 0; at < two.size(); at += 7) {
    const Bytes piece(two.begin() + at, two.begin() + std::min(two.size(), at + 7));
    PutBe16(split, static_cast<uint16_t>(piece.size()));
    PutBytes(split, piece);
  }
  Write("ppp_deframer", "two_frames_in_pieces", split);

  Write("cp_options", "lcp", kestrin_emu::Cat({Bytes{64}, mru, accm, magic}));
  Write("cp_options", "ipcp", kestrin_emu::Cat({Bytes{8}, noAddress, CpOption(129, Bytes{0, 0, 0, 0})}));

  // A DHCP offer: options alone, and in a whole IP/UDP/BOOTP packet.
  const Bytes options = kestrin_emu::Cat({Bytes(nemora::kMagicCookie.begin(), nemora::kMagicCookie.end()),
                                          CpOption(nemora::DHCP_OPT_MESSAGE_TYPE, Bytes{nemora::DHCPOFFER}),
                                          CpOption(nemora::DHCP_OPT_SERVER_ID, Bytes{192, 168, 1, 1}),
                                          CpOption(nemora::DHCP_OPT_SUBNET, Bytes{255, 255, 255, 0}),
                                          CpOption(nemora::DHCP_OPT_DNS, Bytes{192, 168, 1, 1}),
                                          CpOption(nemora::DHCP_OPT_LEASE_TIME, Bytes{0, 0, 0x0E, 0x10}),
                                          Bytes{0, nemora::DHCP_OPT_END}});
  Write("dhcp_options", "offer_options", options);
  Bytes packet(nemora::kDhcpOptionsOffset, 0);
  packet[0] = 0x45;
  packet[9] = 17;
  packet[nemora::kIpHeader + nemora::kUdpHeader] = nemora::kBootReply;
  PutBytes(packet, options);
  Write("dhcp_options", "offer_packet", packet);

  // The link: the peer acknowledges the driver's request and sends its own;
  // then IPCP asks for an address; the stack answers an ARP.
  fuzz::NemoraLink& link = fuzz::NemoraLink::Get();
  link.Reset();
  kestrin_emu::PppDeframer deframer;
  deframer.Feed(link.TakeWritten());
  const auto sent = deframer.Take();
  Bytes input;
  if (!sent.empty() && sent[0].data.size() >= 4) {
    Bytes ack = sent[0].data;
    ack[0] = nemora::CP_CONFIG_ACK;
    PutRecord(input, 0, PppFrame(nemora::kProtoLcp, ack));
  }
  PutRecord(input, 0, PppFrame(nemora::kProtoLcp, lcpRequest));
  Write("ppp_link", "lcp_open", input);
  PutRecord(input, 0, PppFrame(nemora::kProtoIpcp, CpPacket(nemora::CP_CONFIG_REQUEST, 2, noAddress), 0));
  Write("ppp_link", "ipcp_request", input);
  Bytes arp = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x50, 0xF2, 0x00, 0x00, 0x01, 0x08, 0x06,
               0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 0x01, 0x02, 0x50, 0xF2, 0x00, 0x00, 0x01,
               192, 168, 1, 10, 0, 0, 0, 0, 0, 0, 192, 168, 1, 20};
  arp.resize(60, 0);
  PutRecord(input, 1, arp);
  Write("ppp_link", "ipcp_and_arp", input);
}

void TextSeeds() {
  using namespace std::string_literals;
  Write("regtool_value", "sz", "\x00Tessary Bluetooth"s);
  Write("regtool_value", "expand_sz", "\x01%APPDATA%\\suite"s);
  Write("regtool_value", "multi_sz", "\x02one\\0two\\0"s);
  Write("regtool_value", "dword", "\x03" "0x0000ABCD"s);
  Write("regtool_value", "dword_decimal", "\x03" "4294967295"s);
  Write("regtool_value", "binary", "\x04" "00FF10ab"s);
  Write("regtool_args", "query", "query\0HKLM\\Software\\Tessary\0/s"s);
  Write("regtool_args", "add", "--hive\0h.db\0add\0HKCU\\Software\0/v\0Port\0/t\0REG_DWORD\0/d\0" "0x10\0/f"s);
  Write("regtool_args", "delete", "delete\0HKEY_LOCAL_MACHINE\\Software\\X\0/ve\0-f"s);
  Write("regtool_args", "help", "/?"s);
}

template <size_t N>
void Set(char (&field)[N], const char* text) {
  std::strncpy(field, text, N - 1);
}

template <typename Record>
std::unique_ptr<Record> Zeroed() {
  auto r = std::make_unique<Record>();
  std::memset(r.get(), 0, sizeof(Record));
  return r;
}

void NotesSeeds() {
  using namespace std::string_literals;
  auto contact = Zeroed<tOSIF_Contact>();
  Set(contact->n, "Lovelace;Ada;;;");
  Set(contact->fn, "Ada Lovelace");
  Set(contact->bday, "18151210");
  Set(contact->adr[0].value, ";;12 St James's Square;London;;SW1Y 4JH;UK");
  Set(contact->adr[0].type, "HOME");
  Set(contact->tel[0].value, "+44 20 7946 0000");
  Set(contact->tel[0].type, "CELL");
  Set(contact->email[0].value, "ada@example.org");
  Set(contact->email[0].type, "INTERNET");
  Set(contact->org, "Analytical Engines");
  Set(contact->note, "First line\r\nSecond: a; b, c");
  Write("vobject", "vcard", "\x00"s + notessync::ContactToVCard(*contact));

  auto entry = Zeroed<tOSIF_Calendar>();
  entry->entryKind = 1;
  Set(entry->summary, "Design review");
  Set(entry->location, "Room 4");
  Set(entry->dtstart, "20260105T090000Z");
  Set(entry->dtend, "20260105T100000Z");
  Set(entry->description, "Agenda: parsers; fuzzing");
  Set(entry->categories, "MEETING");
  Write("vobject", "vcalendar_event", "\x01"s + notessync::CalendarToVCalendar(*entry));
  auto todo = Zeroed<tOSIF_Calendar>();
  todo->entryKind = 2;
  Set(todo->summary, "File the report");
  Set(todo->due, "20260110");
  Set(todo->priority, "1");
  Set(todo->status, "NEEDS ACTION");
  Write("vobject", "vcalendar_todo", "\x01"s + notessync::CalendarToVCalendar(*todo));

  auto message = Zeroed<tOSIF_Message>();
  Set(message->status, "READ");
  Set(message->folder, "TELECOM/MSG/INBOX");
  Set(message->sender, "ada@example.org");
  Set(message->to, "charles@example.org");
  Set(message->subject, "Notes");
  Set(message->date, "20260105T090000Z");
  char body[] = "The engine weaves algebraic patterns.\r\nAda";
  message->body = body;
  Write("vobject", "vmessage", "\x02"s + notessync::MessageToVMessage(*message));

  // Forms other programs write: vCard 3.0 with folding and escapes, an
  // iCalendar 2.0 event, a vCard 2.1 with a charset and base64.
  Write("vobject", "vcard30",
        "\x00" "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Babbage;Charles;;;\r\nFN:Charles Babbage\r\n"
        "TEL;TYPE=WORK,VOICE:+44 1\r\nNOTE:one\\, two\\nthree\r\n  folded\r\nEND:VCARD\r\n"s);
  Write("vobject", "icalendar20",
        "\x01" "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:20260105T090000Z\r\n"
        "DTEND:20260105T100000Z\r\nSUMMARY:Review\\; parsers\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"s);
  Write("vobject", "vcard21_charset",
        "\x00" "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1:M\xFCller;J\xFCrgen\r\n"
        "PHOTO;ENCODING=BASE64;TYPE=GIF:R0lGODlh\r\n\r\nEND:VCARD\r\n"s);
  Write("escaped_text", "structured", "\x40Lovelace;Ada;;;"s);
  Write("escaped_text", "escapes", "\x10" "a\\;b;c\\\\d=0D=0Ae;"s);
  Write("escaped_text", "utf8", "\x05\xC3\xA9t\xC3\xA9;\xE2\x82\xAC"s);
  Write("content_lines", "quoted_printable", "\x00" "caf=C3=A9 =\r\n=3D"s);
  Write("content_lines", "base64", "\x00SGVsbG8s\r\n IHdvcmxk"s);
  Write("content_lines", "latin1", "\x01" "caf\xE9"s);
  Write("content_lines", "shift_jis", "\x03\x93\xFA\x96\x7B"s);
  Write("notes_date", "utc", "20020619T142118Z"s);
  Write("notes_date", "date_only", "20020619"s);
  Write("notes_date", "local", "20020619T162118"s);
  Write("notes_date", "legacy", "Wed, Jun 19 16:21:18 2002"s);
  Write("notes_date", "no_date", "45010101T000000Z"s);
}

}  // namespace

// A DFU file: an image and the 16-byte suffix with its CRC.
Bytes DfuFile(Bytes image, uint16_t bcdDfu, uint8_t length) {
  PutLe16(image, 0x0210);
  PutLe16(image, 0x0001);
  PutLe16(image, 0x0A12);
  PutLe16(image, bcdDfu);
  PutBytes(image, Bytes{'U', 'F', 'D', length});
  PutLe32(image, fennic::DfuCrc(fennic::kCrcStart, image));
  return image;
}

void DfuSeeds() {
  Bytes image;
  for (int i = 0; i < 100; ++i) image.push_back(static_cast<uint8_t>(i * 37));
  Write("dfu_suffix", "plain", DfuFile(image, fennic::kDfuVersion, 16));
  Write("dfu_suffix", "dfuse", DfuFile(Bytes{'D', 'f', 'u', 'S', 'e', 0x01}, fennic::kDfuSeVersion, 16));
  Write("dfu_suffix", "long_suffix", DfuFile(image, fennic::kDfuVersion, 40));
  Write("dfu_suffix", "only_suffix", DfuFile({}, fennic::kDfuVersion, 16));
}

// What one copy of the HID bridge sends another: a key, a mouse move, a
// switch on the interrupt channel (first byte 0), a switch command on the
// control channel (first byte 1).
void HidSeeds() {
  Write("hidp_reports", "key_a", Bytes{0, 0xA1, 0x01, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0});
  Write("hidp_reports", "mouse_move", Bytes{0, 0xA1, 0x02, 0x01, 0x7F, 0x80});
  Write("hidp_reports", "switch", Bytes{0, 0xA1, 0x06, 0x03, 0x00});
  Write("hidp_reports", "release", Bytes{1, 0xA2, 0x06, 0x05, 0x04, 0x00});
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-seeds FOLDER\n");
    return 2;
  }
  g_root = argv[1];
  SdpSeeds();
  ObexSeeds();
  TextSeeds();
  NotesSeeds();
  DfuSeeds();
  LanSeeds();
  HidSeeds();
  return 0;
}
