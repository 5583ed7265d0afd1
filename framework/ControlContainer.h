// AfxEnableControlContainer: lets dialogs host ActiveX controls. No window of
// this program holds one, and the system's dialog manager needs nothing from
// us for ordinary controls, so on a current system the call does nothing.
#pragma once

inline void AfxEnableControlContainer() {}
