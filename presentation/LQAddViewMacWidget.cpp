// Placeholder for the form background view until it is written.
#include "presentation/LQAddViewMacWidget.h"
