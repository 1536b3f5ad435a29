// Start-up globals of the program.
#include "app/startup.h"

// Defines the globals declared in app/startup.h with the values they hold before any start-up code
// assigns them.
char WINDOWTIME[WINDOW_TEXT_SIZE] = "";
char WINDOWAUX1[WINDOW_TEXT_SIZE] = "";
char WINDOWAUX2[WINDOW_TEXT_SIZE] = "";
char parameter[PARAMETER_SIZE] = "";
char MyName[MY_NAME_SIZE] = "application";
char vna_port_device[PORT_DEVICE_SIZE] = "";
char vna_port_name[PORT_NAME_SIZE] = "";
short vna_port_index = 0;
