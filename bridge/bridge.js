// Desktop bridge: answers the panel's speech window messages with native speech.
// (filled in with the speech bridge)
