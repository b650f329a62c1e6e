// The steps of the staged start-up and close.  The environment walks a table
// of them up through the stages at start-up and back down at close.  The
// table lists every subsystem's start-up hook in stage order; it sits above
// all the subsystems, in the library's composition root (startup.cpp at the
// top of the sources), so the runtime core names none of them.  The same
// root connects the services that the base reaches upward through the small
// interfaces it declares (the kinds of handle the frame checks, the keys of
// streams, ...): subsystems register, they are not included.
#pragma once

struct Enviro_hv;

enum EnvStepFlagsEN : unsigned {
    STEP_START = 1,   // runs with true at start-up
    STEP_CLOSE = 2,   // runs with false at close
    STEP_STOPS = 4,   // a negative result at start-up ends the start-up with -1
    STEP_QUIET = 8    // the environment's own bookkeeping: not shown to the hook observer
};

// One step.  The steps of a stage are contiguous and run in table order at
// start-up (those with STEP_START), in reverse order at close (those with
// STEP_CLOSE).
struct EnvStep_hv {
    int stage;               // the stage start-up reaches once this stage's steps are done
    unsigned flags;
    const char* startCall;   // the call as the hook observer sees it at start-up
    const char* closeCall;   // and at close
    // Runs the step: `start` true at start-up, false at close.  `mesg` is
    // where a hook that reports writes (the end of the text so far at
    // start-up, the message buffer at close).
    int (*run)(bool start, Enviro_hv* env, char* mesg);
};

struct EnvStartup_hv {
    const EnvStep_hv* steps;
    int count;
    // Registers the upper subsystems' services with the base; called each
    // time the environment is made (registering again changes nothing).
    void (*connect)();
    // Closes every open net, newest first; false when one refuses to close.
    bool (*closeAllNets)();
};

// The table of the library, defined by the composition root.
extern const EnvStartup_hv JoviraStartup_hv;
