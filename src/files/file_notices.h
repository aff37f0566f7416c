// What the file readers and writers tell the player in the chat: a mod's error
// report, a replay saved or not. files sits below the chat store (the fuzz
// harnesses link it with the simulation and the network code only), which installs the
// hook (install_chat); null: no chat line (tests, the fuzz harnesses), the report
// still going to stderr and the mod log where it goes there.
#pragma once

// A notice of a chat type for the chat tab on screen.
extern void (*file_notice_hook)(const char *text, int type);
