#pragma once

// SIGTERM, SIGINT and SIGHUP make the application quit through its event
// loop (QCoreApplication::quit), so that everything that runs at an
// ordinary quit runs. Call once, after the application object exists.
void quitOnTerminationSignals();

// Holds SIGTERM, SIGINT and SIGHUP back until quitOnTerminationSignals has
// installed its handler, so a signal that arrives while the program is still
// starting is answered by an ordinary quit instead of killing the process.
// Call first thing in main, before any thread exists (threads inherit the mask,
// which leaves the signals to the main thread).
void holdTerminationSignals();
