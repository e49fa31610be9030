// The COM name arbiter: which COMn names are taken.  A claim is a key per
// number, so taking one is a single atomic registry step.
#pragma once

namespace installer_emu {

// Takes COMn; false when it is taken or out of range.
bool ClaimCom(int com);
// Takes the lowest free name; 0 when none is left.
int ClaimLowestCom();
void ReleaseCom(int com);

}  // namespace installer_emu
