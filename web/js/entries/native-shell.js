// Page script native-shell: decides the runtime first of all and publishes VELUNE_NATIVE.
import { detectRuntime } from '../lib/core/runtime.js';
import { publish } from '../lib/core/publish.js';
import { installNativeGuards, markDocument } from '../lib/core/native-shell.js';

const runtime = detectRuntime(window, navigator.userAgent);
publish('VELUNE_NATIVE', runtime.native);
markDocument(runtime.native);
if (runtime.native.enabled) installNativeGuards();
