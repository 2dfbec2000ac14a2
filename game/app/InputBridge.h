#pragma once
// Joins the input module to the interface: fingers (the mouse is finger 0) become pointer
// events of the event system, typed text and editing keys go to the focused input field.
void InstallInputBridge();
