// The local radio's firmware and its DFU side: the USB identity and
// firmware version a radio reports, what its DFU mode takes (blocks of
// wTransferSize, an image up to its flash size), and how long it is away
// while it restarts.  The firmware engine drives a download through the
// calls below; tests script the radio's faults with SetLocalFirmware.
//
// While the radio is in DFU mode or restarting it is gone from the world:
// IsDeviceReady is FALSE, it answers no inquiry and no page.  Every call
// acts for the calling thread's machine's radio.
#pragma once

#include <cstdint>

#include "bytes.h"

namespace btworld {

// A restart the radio never comes back from.
constexpr uint32_t kNeverBack = UINT32_MAX;

struct Firmware {
  uint16_t vendorId = 0x0A12;
  uint16_t productId = 0x0001;
  uint16_t version = 0x0100;  // bcdDevice of the running firmware
  uint16_t transferSize = 1023;
  uint32_t flashBytes = 1u << 20;
  uint32_t restartMs = 1500;  // away after manifestation or an abort
  // Scripted faults: the radio refuses this block of a download (-1: none).
  int64_t failBlock = -1;
};

Firmware LocalFirmware();
void SetLocalFirmware(const Firmware& firmware);
// The radio is in the world (not in DFU mode, not restarting).
bool LocalRadioPresent();
// How many times the radio restarted.
int LocalRadioRestarts();

// DFU mode: the radio detaches from the world and waits for blocks.
bool EnterDfuMode();
// One block, numbered from 0; false when the radio refuses it (it stays
// in DFU mode until Manifest or LeaveDfuMode).
bool DownloadBlock(uint32_t index, ByteView block);
// The image is complete: the radio writes it, restarts and comes back
// after restartMs running `version`.
void Manifest(uint16_t version);
// Ends DFU mode without a new image: the radio restarts on its old firmware.
void LeaveDfuMode();

}  // namespace btworld
