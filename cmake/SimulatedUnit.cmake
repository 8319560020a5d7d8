# The simulated Orvel unit (tools/): a library for in-process tests and a
# command-line program for the demo. Filled in with the simulator itself.
