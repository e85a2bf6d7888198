// Page script polish: the polish layer of the decor, once the boot has drawn the sections.
import { createPolish } from '../lib/motion/polish-layer.js';

createPolish({ doc: document, win: window }).start();
