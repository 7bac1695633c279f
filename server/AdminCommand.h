// `quarvo_server admin ACTION ...`: the operator's side of the admin listener, so the
// database is never edited by hand.
//
//   quarvo_server admin [--admin-address ADDR:PORT] health
//   quarvo_server admin [--admin-address ADDR:PORT] metrics
//   quarvo_server admin [--admin-address ADDR:PORT] remove NAME
//   quarvo_server admin [--admin-address ADDR:PORT] rename NAME NEWNAME
//   quarvo_server admin [--admin-address ADDR:PORT] ban PATTERN
//   quarvo_server admin [--admin-address ADDR:PORT] registrations [N]
//   quarvo_server admin [--admin-address ADDR:PORT] backup FILE
#pragma once

#include <string>
#include <vector>

namespace ranking {

// Runs the command (`arguments` after "admin"); the listener's answer goes to standard
// output, a refusal or a failure to standard error. The exit status: 0 when the
// listener said yes, 1 when it said no or did not answer, 2 for a wrong command line.
int runAdminCommand(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace ranking
