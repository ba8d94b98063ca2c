// Stand-in of the port's opening and closing: the selection flags only.
#include "comm/port_open.h"

#include "comm/serial_state.h"
#include "door/door_state.h"

void com_open() {
  if (door_run.local_caller) serial.com_port = 0;
}

void com_close() { serial.bios_driver = true; }
