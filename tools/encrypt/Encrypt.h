// The encrypt job and the adapter the add-on door calls.
#pragma once

#include "platform/app/BMessage.h"
#include "platform/storage/entry_ref.h"
#include "tools/common/JobKind.h"
#include "tools/common/JobRequest.h"
#include "tools/common/JobResult.h"

// What the tool is: its texts, its rules, its application.
extern const JobKind kEncryptJob;

// The whole work of the tool for one file: enciphers a file into a CipherSaber-1 container beside it, in dir.
JobResult Encrypt(entry_ref dir, entry_ref file);

// Every file of a request: one file as above; several ask once, for all.
JobResult Encrypt(const JobRequest& request);

// The add-on door: every entry of the message's "refs" field, into dir.
JobResult Encrypt(entry_ref dir, BMessage* message);
