// Page script polish: the polish layer of the decor, at DOM ready, over the sections the boot drew.
import { createPolish } from '../lib/motion/polish-layer.js';

createPolish({ doc: document, win: window }).start();
