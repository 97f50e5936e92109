#pragma once

// SIGTERM, SIGINT and SIGHUP make the application quit through its event
// loop (QCoreApplication::quit), so that everything that runs at an
// ordinary quit runs. Call once, after the application object exists.
void quitOnTerminationSignals();
