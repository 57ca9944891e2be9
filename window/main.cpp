// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/application.h"

int main(int argc, char *argv[]) { return window::run(argc, argv); }
