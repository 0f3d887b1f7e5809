// Placeholder until this controller is written.
