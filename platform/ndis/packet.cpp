// Packets and their buffer chains.
#include "ndis.h"

extern "C" {

void NdisQueryPacket(PNDIS_PACKET Packet, PUINT PhysicalBufferCount, PUINT BufferCount, PNDIS_BUFFER* FirstBuffer,
                     PUINT TotalPacketLength) {
  NDIS_PACKET_PRIVATE& p = Packet->Private;
  if (!p.ValidCounts) {
    UINT count = 0, total = 0;
    for (PNDIS_BUFFER b = p.Head; b; b = b->Next) {
      ++count;
      total += b->Length;
    }
    p.Count = count;
    p.PhysicalCount = count;
    p.TotalLength = total;
    p.ValidCounts = TRUE;
  }
  if (PhysicalBufferCount) *PhysicalBufferCount = p.PhysicalCount;
  if (BufferCount) *BufferCount = p.Count;
  if (FirstBuffer) *FirstBuffer = p.Head;
  if (TotalPacketLength) *TotalPacketLength = p.TotalLength;
}

void NdisQueryBuffer(PNDIS_BUFFER Buffer, PVOID* VirtualAddress, PUINT Length) {
  if (VirtualAddress) *VirtualAddress = Buffer->VirtualAddress;
  if (Length) *Length = Buffer->Length;
}

void NdisGetNextBuffer(PNDIS_BUFFER CurrentBuffer, PNDIS_BUFFER* NextBuffer) { *NextBuffer = CurrentBuffer->Next; }

}  // extern "C"
