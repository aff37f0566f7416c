/*
 * Defines the hook, which starts null and stays so until assigned.
 */
#include "files/file_notices.h"

void (*file_notice_hook)(const char *text, int type);
