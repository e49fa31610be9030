// The virtual Bluetooth world: the local radios (the process's default one,
// and one for each machine given a radio of its own) and the remote devices
// a test scripts.  Local radios are remote devices to each other: each
// answers the others' inquiries, serves its host's SDP records and takes
// connections on the PSMs its host listens on.  Everything that crosses the virtual air
// takes its time on the suite clock and runs on the world's own thread;
// the capture records it as a Wireshark-readable BTSnoop file.
//
// Tests use this header to script devices, make steps fail or go silent,
// and read what happened.  Programs reach the world only through the SDK
// (host_link.h).  Handlers a test installs run on the world's thread and
// must not block.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_link.h"
#include "l2cap_signal.h"
#include "pairing.h"
#include "sdp_record.h"
#include "types.h"

namespace suite::machine {
class Machine;
}

namespace btworld {

class World;
class ObexServer;

// One end of an L2CAP channel on a remote device.
class RemoteChannel {
 public:
  enum class State { connecting, open, refused, closed };

  uint16_t Psm() const { return psm_; }
  State GetState() const;
  bool IsOpen() const { return GetState() == State::open; }
  // Reason of the refusal or of the close (L2CAP_ reasons of the SDK).
  uint16_t CloseReason() const;
  // Packets that arrived from the local radio, in order.
  std::vector<Bytes> Received() const;
  // The peer's MTU.
  uint16_t PeerMtu() const;

  // Sends one packet to the local radio; false when the channel is not open
  // or the packet exceeds the local MTU.
  bool Send(ByteView packet);
  // Closes the channel from this side; the local end sees the reason.
  void Disconnect(uint16_t reason = l2cap::kReasonRemoteUser);

  // Handlers, called on the world's thread.
  std::function<void(RemoteChannel&)> onOpen;
  std::function<void(RemoteChannel&, const Bytes&)> onData;
  std::function<void(RemoteChannel&, uint16_t reason)> onClosed;

 private:
  friend class World;
  friend class RemoteDevice;
  RemoteChannel(World* world, uint32_t id, uint16_t psm) : world_(world), id_(id), psm_(psm) {}
  World* world_;
  uint32_t id_;
  uint16_t psm_;
  State state_ = State::connecting;
  uint16_t reason_ = 0;
  uint16_t peerMtu_ = 0;
  std::vector<Bytes> received_;
};
using RemoteChannelPtr = std::shared_ptr<RemoteChannel>;

class RemoteDevice {
 public:
  const Radio& GetRadio() const { return radio_; }
  const Address& GetAddress() const { return radio_.address; }
  void SetName(std::string name);

  // When the device answers an inquiry, counted from its start.  Without a
  // script it answers once, with its name.  `connected` reports a link
  // even where none exists.
  struct InquiryResponse {
    uint32_t atMs = 0;
    bool withName = true;
    bool connected = false;
  };
  void SetInquiryResponses(std::vector<InquiryResponse> responses);
  // A device out of range answers nothing and cannot be reached; taking it
  // out drops its link.
  void SetInRange(bool inRange);
  bool InRange() const { return inRange_; }

  void SetFault(Step step, Behavior behavior);
  Behavior Fault(Step step) const;

  // The device's SDP server.
  uint32_t AddRecord(sdp::Record record);
  bool RemoveRecord(uint32_t handle);
  std::vector<sdp::Record> Records() const;

  // Accepts connections on a PSM (unless l2cap_connect is scripted to fail
  // or go silent).  `onChannel` sees each new channel before it opens, to
  // set its handlers.
  void Listen(uint16_t psm, std::function<void(RemoteChannel&)> onChannel = {});
  void StopListening(uint16_t psm);
  // Connects to a PSM of the local radio.
  RemoteChannelPtr Connect(uint16_t psm, uint16_t mtu = l2cap::kDefaultMtu);
  // Channels of the device (on one PSM, or all), oldest first.
  std::vector<RemoteChannelPtr> Channels(uint16_t psm = 0) const;

  // OBEX servers, each with an SDP record and a GOEP L2CAP PSM of its own.
  ObexServer& AddObjectPushServer(std::string serviceName = "OBEX Object Push");
  ObexServer& AddFileTransferServer(std::string serviceName = "OBEX File Transfer");

  // Pairing: the passkey the device answers with (none: it refuses), and
  // the link key it holds for a local radio (none: unpaired).
  void SetPasskey(std::optional<std::string> passkey);
  void SetLinkKey(const Address& localRadio, std::optional<LinkKey> key);
  std::optional<LinkKey> LinkKeyFor(const Address& localRadio) const;

  // The link drops at once: every channel ends with L2CAP_DISC_LINK_LOSS.
  void LoseLink();
  bool LinkUp() const;

 private:
  friend class World;
  RemoteDevice(World* world, Radio radio) : world_(world), radio_(std::move(radio)) {}
  World* world_;
  Radio radio_;
  bool inRange_ = true;
  std::vector<InquiryResponse> responses_;
  bool scripted_ = false;
  std::vector<std::pair<Step, Behavior>> faults_;
  std::vector<RemoteChannelPtr> history_;
};

class World {
 public:
  // The world of this process, created on first use.  The local radio comes
  // from SUITE_BT_LOCAL ("00:11:22:33:44:55,class hex,name") when set, the
  // devices from the file SUITE_BT_DEVICES names (device_file.h), and the
  // capture is written to SUITE_BT_CAPTURE when that is set.
  static World& Get();

  // Gives `machine` a local radio of its own (or changes it): the SDK
  // objects its threads create act for that radio.  Machines without one
  // share the default radio.
  void AddLocalRadio(std::shared_ptr<suite::machine::Machine> machine, Radio radio);

  // The calls below that speak of the local radio (and RemoteDevice::Connect)
  // act for the radio of the calling thread's machine.
  void SetLocalRadio(Radio radio);
  Radio LocalRadio() const;
  void SetLocalFault(Step step, Behavior behavior);
  Behavior LocalFault(Step step) const;

  // The pairing agent of the local radio (null: the programs' agent,
  // ProgramAgent).  Its link keys are in the device store (pairing.h).
  void SetPairingAgent(PairingAgent agent);

  RemoteDevice& AddDevice(Radio radio);
  RemoteDevice* FindDevice(const Address& address);
  std::vector<RemoteDevice*> Devices();

  // Capture of the local radio's traffic (BTSnoop, HCI H4).
  bool StartCapture(const std::string& path);
  void StopCapture();

  // What the local host registered and published.
  struct Registration {
    uint16_t psm = 0;
    bool registered = false;
    std::string securityName;
    uint8_t securityLevel = 0;
    bool server = false;
  };
  std::vector<Registration> Registrations() const;
  std::vector<sdp::Record> LocalRecords() const;
  // Reads the local radio's records as a remote device would, through the
  // SDP server's requests and responses.
  std::vector<sdp::Record> QueryLocalRecords(const std::vector<Uuid>& pattern) const;

  // Channels of the local host.
  struct ChannelInfo {
    Address peer{};
    uint16_t psm = 0;
    bool open = false;
    bool localInitiated = false;
    uint16_t localMtu = 0;
    uint16_t remoteMtu = 0;
    std::vector<ChannelConfig> configs;  // Reconfigure requests, in order
    std::vector<uint8_t> roles;          // SwitchRole requests, in order
  };
  std::vector<ChannelInfo> Channels() const;
  // Hosts listening on a PSM.
  size_t Listeners(uint16_t psm) const;

  HostLink& Host();

  struct State;  // the world's insides (world_state.h)

 private:
  friend class RemoteChannel;
  friend class RemoteDevice;
  World();
  std::unique_ptr<State> state_;
};

}  // namespace btworld
